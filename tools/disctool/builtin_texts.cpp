// The standard texts of the menu, the language dialog, the installer wizard
// and the uninstaller in the languages most discs ship, so that a project
// needs to write only its own texts. All of them are in Windows code page 1252.
#include "tools/disctool/builtin_texts.h"

#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "tools/disctool/code_page.h"

namespace disctool {

namespace {

// In the order of StandardTextKeys(): the menu's keys, then the wizard's.
const BuiltinLanguage kLanguages[] = {
    {0x0409, {"English"},
     {"Error", "You need administrator rights for this.", "The program %s could not be started.",
      "Choose your language:", "OK", "Cancel",
      "< Back", "Next >", "Cancel", "Close", "OK", "Yes", "No",
      "Do you want to cancel the installation?", "Do you want to cancel the removal?",
      "[ApplicationName] and all of its parts will be removed. Continue?",
      "The folder %s could not be created.", "The file %s could not be written.", "The file %s could not be read.",
      "The registry entry %s could not be written.",
      "Welcome", "This wizard installs [ApplicationName] on your computer.", "Click Next to continue.",
      "Licence agreement", "Please read the licence.", "You must accept the licence to install.",
      "I accept the licence",
      "Registration", "Please enter your name and company.", "Name:", "Company:",
      "Target folder", "Choose the folder for [ApplicationName].", "Click Browse to choose another folder.",
      "Folder:", "Browse...", "Choose a folder", "Destination folder", "Folders:", "Drives:",
      "Start menu", "Choose the Start-menu folder for the shortcuts.", "Program folder:", "Existing folders:",
      "Ready to install", "Click Next to install with these settings.", "Current settings:",
      "Installing", "Please wait while [ApplicationName] is installed.",
      "Done", "[ApplicationName] has been installed.", "Installation failed",
      "[ApplicationName] could not be installed.",
      "This removes [ApplicationName] from your computer.", "Removing",
      "Please wait while [ApplicationName] is removed.", "Done", "[ApplicationName] has been removed."}},
    {0x0407, {"Deutsch", "German"},
     {"Fehler", "Dafür brauchen Sie Administratorrechte.", "Das Programm %s konnte nicht gestartet werden.",
      "Wählen Sie Ihre Sprache:", "OK", "Abbrechen",
      "< Zurück", "Weiter >", "Abbrechen", "Schließen", "OK", "Ja", "Nein",
      "Möchten Sie die Installation abbrechen?", "Möchten Sie das Entfernen abbrechen?",
      "[ApplicationName] wird mit allen Teilen entfernt. Fortfahren?",
      "Der Ordner %s konnte nicht angelegt werden.", "Die Datei %s konnte nicht geschrieben werden.",
      "Die Datei %s konnte nicht gelesen werden.", "Der Registrierungseintrag %s konnte nicht geschrieben werden.",
      "Willkommen", "Dieser Assistent installiert [ApplicationName] auf Ihrem Computer.",
      "Klicken Sie auf Weiter.",
      "Lizenzvertrag", "Bitte lesen Sie die Lizenz.", "Zum Installieren müssen Sie die Lizenz annehmen.",
      "Ich nehme die Lizenz an",
      "Registrierung", "Bitte geben Sie Ihren Namen und Ihre Firma ein.", "Name:", "Firma:",
      "Zielordner", "Wählen Sie den Ordner für [ApplicationName].",
      "Mit Durchsuchen wählen Sie einen anderen Ordner.", "Ordner:", "Durchsuchen...", "Ordner wählen",
      "Zielordner", "Ordner:", "Laufwerke:",
      "Startmenü", "Wählen Sie den Startmenü-Ordner für die Verknüpfungen.", "Programmordner:",
      "Vorhandene Ordner:",
      "Bereit zur Installation", "Klicken Sie auf Weiter, um mit diesen Einstellungen zu installieren.",
      "Aktuelle Einstellungen:",
      "Installation", "Bitte warten Sie, während [ApplicationName] installiert wird.",
      "Fertig", "[ApplicationName] wurde installiert.", "Installation fehlgeschlagen",
      "[ApplicationName] konnte nicht installiert werden.",
      "Hiermit entfernen Sie [ApplicationName] von Ihrem Computer.", "Entfernen",
      "Bitte warten Sie, während [ApplicationName] entfernt wird.", "Fertig", "[ApplicationName] wurde entfernt."}},
    {0x040C, {"Français", "Francais", "French"},
     {"Erreur", "Vous avez besoin des droits d'administrateur.", "Le programme %s n'a pas pu être lancé.",
      "Choisissez votre langue :", "OK", "Annuler",
      "< Précédent", "Suivant >", "Annuler", "Fermer", "OK", "Oui", "Non",
      "Voulez-vous annuler l'installation ?", "Voulez-vous annuler la désinstallation ?",
      "[ApplicationName] et tous ses composants vont être supprimés. Continuer ?",
      "Le dossier %s n'a pas pu être créé.", "Le fichier %s n'a pas pu être écrit.",
      "Le fichier %s n'a pas pu être lu.", "L'entrée de registre %s n'a pas pu être écrite.",
      "Bienvenue", "Cet assistant installe [ApplicationName] sur votre ordinateur.",
      "Cliquez sur Suivant pour continuer.",
      "Contrat de licence", "Veuillez lire la licence.", "Vous devez accepter la licence pour installer.",
      "J'accepte la licence",
      "Enregistrement", "Veuillez saisir votre nom et votre société.", "Nom :", "Société :",
      "Dossier de destination", "Choisissez le dossier de [ApplicationName].",
      "Cliquez sur Parcourir pour choisir un autre dossier.", "Dossier :", "Parcourir...", "Choisir un dossier",
      "Dossier de destination", "Dossiers :", "Lecteurs :",
      "Menu Démarrer", "Choisissez le dossier du menu Démarrer pour les raccourcis.", "Dossier de programmes :",
      "Dossiers existants :",
      "Prêt à installer", "Cliquez sur Suivant pour installer avec ces paramètres.", "Paramètres actuels :",
      "Installation", "Veuillez patienter pendant l'installation de [ApplicationName].",
      "Terminé", "[ApplicationName] a été installé.", "Échec de l'installation",
      "[ApplicationName] n'a pas pu être installé.",
      "Ceci supprime [ApplicationName] de votre ordinateur.", "Désinstallation",
      "Veuillez patienter pendant la suppression de [ApplicationName].", "Terminé",
      "[ApplicationName] a été supprimé."}},
    {0x0C0A, {"Español", "Espanol", "Spanish"},
     {"Error", "Necesita derechos de administrador para esto.", "No se pudo iniciar el programa %s.",
      "Elija su idioma:", "Aceptar", "Cancelar",
      "< Atrás", "Siguiente >", "Cancelar", "Cerrar", "Aceptar", "Sí", "No",
      "¿Desea cancelar la instalación?", "¿Desea cancelar la desinstalación?",
      "Se eliminará [ApplicationName] con todos sus componentes. ¿Continuar?",
      "No se pudo crear la carpeta %s.", "No se pudo escribir el archivo %s.", "No se pudo leer el archivo %s.",
      "No se pudo escribir la entrada del registro %s.",
      "Bienvenido", "Este asistente instala [ApplicationName] en su equipo.", "Haga clic en Siguiente para continuar.",
      "Contrato de licencia", "Lea la licencia.", "Debe aceptar la licencia para instalar.", "Acepto la licencia",
      "Registro", "Escriba su nombre y su empresa.", "Nombre:", "Empresa:",
      "Carpeta de destino", "Elija la carpeta para [ApplicationName].",
      "Haga clic en Examinar para elegir otra carpeta.", "Carpeta:", "Examinar...", "Elegir una carpeta",
      "Carpeta de destino", "Carpetas:", "Unidades:",
      "Menú Inicio", "Elija la carpeta del menú Inicio para los accesos directos.", "Carpeta de programas:",
      "Carpetas existentes:",
      "Listo para instalar", "Haga clic en Siguiente para instalar con esta configuración.",
      "Configuración actual:",
      "Instalando", "Espere mientras se instala [ApplicationName].",
      "Terminado", "[ApplicationName] se ha instalado.", "La instalación ha fallado",
      "No se pudo instalar [ApplicationName].",
      "Esto elimina [ApplicationName] de su equipo.", "Desinstalando",
      "Espere mientras se elimina [ApplicationName].", "Terminado", "[ApplicationName] se ha eliminado."}},
    {0x0410, {"Italiano", "Italian"},
     {"Errore", "Per questo servono i diritti di amministratore.", "Impossibile avviare il programma %s.",
      "Scegliere la lingua:", "OK", "Annulla",
      "< Indietro", "Avanti >", "Annulla", "Chiudi", "OK", "Sì", "No",
      "Annullare l'installazione?", "Annullare la disinstallazione?",
      "[ApplicationName] e tutti i suoi componenti verranno rimossi. Continuare?",
      "Impossibile creare la cartella %s.", "Impossibile scrivere il file %s.", "Impossibile leggere il file %s.",
      "Impossibile scrivere la voce di registro %s.",
      "Benvenuti", "Questa procedura installa [ApplicationName] sul computer.", "Fare clic su Avanti per continuare.",
      "Contratto di licenza", "Leggere la licenza.", "Per installare occorre accettare la licenza.",
      "Accetto la licenza",
      "Registrazione", "Inserire il proprio nome e la società.", "Nome:", "Società:",
      "Cartella di destinazione", "Scegliere la cartella per [ApplicationName].",
      "Fare clic su Sfoglia per scegliere un'altra cartella.", "Cartella:", "Sfoglia...", "Scegliere una cartella",
      "Cartella di destinazione", "Cartelle:", "Unità:",
      "Menu Start", "Scegliere la cartella del menu Start per i collegamenti.", "Cartella programmi:",
      "Cartelle esistenti:",
      "Pronto per l'installazione", "Fare clic su Avanti per installare con queste impostazioni.",
      "Impostazioni attuali:",
      "Installazione", "Attendere l'installazione di [ApplicationName].",
      "Completato", "[ApplicationName] è stato installato.", "Installazione non riuscita",
      "Impossibile installare [ApplicationName].",
      "Questa procedura rimuove [ApplicationName] dal computer.", "Rimozione",
      "Attendere la rimozione di [ApplicationName].", "Completato", "[ApplicationName] è stato rimosso."}},
    {0x0413, {"Nederlands", "Dutch"},
     {"Fout", "Hiervoor hebt u beheerdersrechten nodig.", "Het programma %s kon niet worden gestart.",
      "Kies uw taal:", "OK", "Annuleren",
      "< Vorige", "Volgende >", "Annuleren", "Sluiten", "OK", "Ja", "Nee",
      "Wilt u de installatie annuleren?", "Wilt u het verwijderen annuleren?",
      "[ApplicationName] wordt met alle onderdelen verwijderd. Doorgaan?",
      "De map %s kon niet worden gemaakt.", "Het bestand %s kon niet worden geschreven.",
      "Het bestand %s kon niet worden gelezen.", "De registervermelding %s kon niet worden geschreven.",
      "Welkom", "Deze wizard installeert [ApplicationName] op uw computer.", "Klik op Volgende om verder te gaan.",
      "Licentieovereenkomst", "Lees de licentie.", "U moet de licentie accepteren om te installeren.",
      "Ik accepteer de licentie",
      "Registratie", "Voer uw naam en bedrijf in.", "Naam:", "Bedrijf:",
      "Doelmap", "Kies de map voor [ApplicationName].", "Klik op Bladeren om een andere map te kiezen.",
      "Map:", "Bladeren...", "Kies een map", "Doelmap", "Mappen:", "Stations:",
      "Menu Start", "Kies de map in het menu Start voor de snelkoppelingen.", "Programmamap:",
      "Bestaande mappen:",
      "Klaar om te installeren", "Klik op Volgende om met deze instellingen te installeren.",
      "Huidige instellingen:",
      "Bezig met installeren", "Even geduld terwijl [ApplicationName] wordt geïnstalleerd.",
      "Voltooid", "[ApplicationName] is geïnstalleerd.", "Installatie mislukt",
      "[ApplicationName] kon niet worden geïnstalleerd.",
      "Hiermee verwijdert u [ApplicationName] van uw computer.", "Bezig met verwijderen",
      "Even geduld terwijl [ApplicationName] wordt verwijderd.", "Voltooid", "[ApplicationName] is verwijderd."}},
    {0x0816, {"Português", "Portugues", "Portuguese"},
     {"Erro", "Precisa de direitos de administrador para isto.", "Não foi possível iniciar o programa %s.",
      "Escolha o seu idioma:", "OK", "Cancelar",
      "< Anterior", "Seguinte >", "Cancelar", "Fechar", "OK", "Sim", "Não",
      "Deseja cancelar a instalação?", "Deseja cancelar a remoção?",
      "[ApplicationName] e todos os seus componentes serão removidos. Continuar?",
      "Não foi possível criar a pasta %s.", "Não foi possível escrever o ficheiro %s.",
      "Não foi possível ler o ficheiro %s.", "Não foi possível escrever a entrada de registo %s.",
      "Bem-vindo", "Este assistente instala [ApplicationName] no seu computador.",
      "Clique em Seguinte para continuar.",
      "Contrato de licença", "Leia a licença.", "Tem de aceitar a licença para instalar.", "Aceito a licença",
      "Registo", "Introduza o seu nome e a sua empresa.", "Nome:", "Empresa:",
      "Pasta de destino", "Escolha a pasta para [ApplicationName].",
      "Clique em Procurar para escolher outra pasta.", "Pasta:", "Procurar...", "Escolher uma pasta",
      "Pasta de destino", "Pastas:", "Unidades:",
      "Menu Iniciar", "Escolha a pasta do menu Iniciar para os atalhos.", "Pasta de programas:",
      "Pastas existentes:",
      "Pronto para instalar", "Clique em Seguinte para instalar com estas definições.", "Definições atuais:",
      "A instalar", "Aguarde enquanto [ApplicationName] é instalado.",
      "Concluído", "[ApplicationName] foi instalado.", "A instalação falhou",
      "Não foi possível instalar [ApplicationName].",
      "Isto remove [ApplicationName] do seu computador.", "A remover",
      "Aguarde enquanto [ApplicationName] é removido.", "Concluído", "[ApplicationName] foi removido."}},
    {0x0406, {"Dansk", "Danish"},
     {"Fejl", "Det kræver administratorrettigheder.", "Programmet %s kunne ikke startes.",
      "Vælg dit sprog:", "OK", "Annuller",
      "< Tilbage", "Næste >", "Annuller", "Luk", "OK", "Ja", "Nej",
      "Vil du annullere installationen?", "Vil du annullere fjernelsen?",
      "[ApplicationName] og alle dets dele bliver fjernet. Fortsæt?",
      "Mappen %s kunne ikke oprettes.", "Filen %s kunne ikke skrives.", "Filen %s kunne ikke læses.",
      "Registreringsdatabaseposten %s kunne ikke skrives.",
      "Velkommen", "Denne guide installerer [ApplicationName] på din computer.", "Klik på Næste for at fortsætte.",
      "Licensaftale", "Læs venligst licensen.", "Du skal acceptere licensen for at installere.",
      "Jeg accepterer licensen",
      "Registrering", "Indtast dit navn og dit firma.", "Navn:", "Firma:",
      "Destinationsmappe", "Vælg mappen til [ApplicationName].", "Klik på Gennemse for at vælge en anden mappe.",
      "Mappe:", "Gennemse...", "Vælg en mappe", "Destinationsmappe", "Mapper:", "Drev:",
      "Startmenu", "Vælg mappen i Startmenuen til genvejene.", "Programmappe:", "Eksisterende mapper:",
      "Klar til installation", "Klik på Næste for at installere med disse indstillinger.",
      "Aktuelle indstillinger:",
      "Installerer", "Vent, mens [ApplicationName] installeres.",
      "Færdig", "[ApplicationName] er installeret.", "Installationen mislykkedes",
      "[ApplicationName] kunne ikke installeres.",
      "Dette fjerner [ApplicationName] fra din computer.", "Fjerner", "Vent, mens [ApplicationName] fjernes.",
      "Færdig", "[ApplicationName] er fjernet."}},
    {0x041D, {"Svenska", "Swedish"},
     {"Fel", "Du behöver administratörsrättigheter för detta.", "Programmet %s kunde inte startas.",
      "Välj ditt språk:", "OK", "Avbryt",
      "< Tillbaka", "Nästa >", "Avbryt", "Stäng", "OK", "Ja", "Nej",
      "Vill du avbryta installationen?", "Vill du avbryta avinstallationen?",
      "[ApplicationName] och alla dess delar tas bort. Fortsätta?",
      "Mappen %s kunde inte skapas.", "Filen %s kunde inte skrivas.", "Filen %s kunde inte läsas.",
      "Registerposten %s kunde inte skrivas.",
      "Välkommen", "Den här guiden installerar [ApplicationName] på din dator.", "Klicka på Nästa för att fortsätta.",
      "Licensavtal", "Läs licensen.", "Du måste godkänna licensen för att installera.", "Jag godkänner licensen",
      "Registrering", "Ange ditt namn och ditt företag.", "Namn:", "Företag:",
      "Målmapp", "Välj mappen för [ApplicationName].", "Klicka på Bläddra för att välja en annan mapp.",
      "Mapp:", "Bläddra...", "Välj en mapp", "Målmapp", "Mappar:", "Enheter:",
      "Startmenyn", "Välj mappen på Startmenyn för genvägarna.", "Programmapp:", "Befintliga mappar:",
      "Klart att installera", "Klicka på Nästa för att installera med dessa inställningar.",
      "Aktuella inställningar:",
      "Installerar", "Vänta medan [ApplicationName] installeras.",
      "Klart", "[ApplicationName] har installerats.", "Installationen misslyckades",
      "[ApplicationName] kunde inte installeras.",
      "Detta tar bort [ApplicationName] från din dator.", "Avinstallerar",
      "Vänta medan [ApplicationName] tas bort.", "Klart", "[ApplicationName] har tagits bort."}},
    {0x0414, {"Norsk", "Norwegian", "Norsk bokmål"},
     {"Feil", "Du trenger administratorrettigheter for dette.", "Programmet %s kunne ikke startes.",
      "Velg språk:", "OK", "Avbryt",
      "< Tilbake", "Neste >", "Avbryt", "Lukk", "OK", "Ja", "Nei",
      "Vil du avbryte installeringen?", "Vil du avbryte avinstalleringen?",
      "[ApplicationName] og alle delene blir fjernet. Fortsette?",
      "Mappen %s kunne ikke opprettes.", "Filen %s kunne ikke skrives.", "Filen %s kunne ikke leses.",
      "Registeroppføringen %s kunne ikke skrives.",
      "Velkommen", "Denne veiviseren installerer [ApplicationName] på datamaskinen.",
      "Klikk Neste for å fortsette.",
      "Lisensavtale", "Les lisensen.", "Du må godta lisensen for å installere.", "Jeg godtar lisensen",
      "Registrering", "Skriv inn navn og firma.", "Navn:", "Firma:",
      "Målmappe", "Velg mappen for [ApplicationName].", "Klikk Bla gjennom for å velge en annen mappe.",
      "Mappe:", "Bla gjennom...", "Velg en mappe", "Målmappe", "Mapper:", "Stasjoner:",
      "Start-menyen", "Velg mappen på Start-menyen for snarveiene.", "Programmappe:", "Eksisterende mapper:",
      "Klar til å installere", "Klikk Neste for å installere med disse innstillingene.",
      "Gjeldende innstillinger:",
      "Installerer", "Vent mens [ApplicationName] installeres.",
      "Ferdig", "[ApplicationName] er installert.", "Installeringen mislyktes",
      "[ApplicationName] kunne ikke installeres.",
      "Dette fjerner [ApplicationName] fra datamaskinen.", "Avinstallerer",
      "Vent mens [ApplicationName] fjernes.", "Ferdig", "[ApplicationName] er fjernet."}},
    {0x040B, {"Suomi", "Finnish"},
     {"Virhe", "Tähän tarvitaan järjestelmänvalvojan oikeudet.", "Ohjelmaa %s ei voitu käynnistää.",
      "Valitse kieli:", "OK", "Peruuta",
      "< Edellinen", "Seuraava >", "Peruuta", "Sulje", "OK", "Kyllä", "Ei",
      "Haluatko keskeyttää asennuksen?", "Haluatko keskeyttää poiston?",
      "[ApplicationName] ja kaikki sen osat poistetaan. Jatketaanko?",
      "Kansiota %s ei voitu luoda.", "Tiedostoa %s ei voitu kirjoittaa.", "Tiedostoa %s ei voitu lukea.",
      "Rekisterimerkintää %s ei voitu kirjoittaa.",
      "Tervetuloa", "Tämä ohjattu toiminto asentaa [ApplicationName]-ohjelman tietokoneeseesi.",
      "Jatka valitsemalla Seuraava.",
      "Käyttöoikeussopimus", "Lue käyttöoikeussopimus.", "Asentaaksesi sinun on hyväksyttävä sopimus.",
      "Hyväksyn sopimuksen",
      "Rekisteröinti", "Kirjoita nimesi ja yrityksesi.", "Nimi:", "Yritys:",
      "Kohdekansio", "Valitse kansio, johon [ApplicationName] asennetaan.",
      "Valitse toinen kansio valitsemalla Selaa.", "Kansio:", "Selaa...", "Valitse kansio", "Kohdekansio",
      "Kansiot:", "Asemat:",
      "Käynnistä-valikko", "Valitse Käynnistä-valikon kansio pikakuvakkeille.", "Ohjelmakansio:",
      "Nykyiset kansiot:",
      "Valmis asennettavaksi", "Asenna näillä asetuksilla valitsemalla Seuraava.", "Nykyiset asetukset:",
      "Asennetaan", "Odota, kunnes [ApplicationName] on asennettu.",
      "Valmis", "[ApplicationName] on asennettu.", "Asennus epäonnistui", "[ApplicationName] ei asentunut.",
      "Tämä poistaa [ApplicationName]-ohjelman tietokoneesta.", "Poistetaan",
      "Odota, kunnes [ApplicationName] on poistettu.", "Valmis", "[ApplicationName] on poistettu."}},
};

// A LANGID as the project writes it: decimal ("1031") or hexadecimal ("0x0407").
int PrimaryLanguage(const std::string& id) {
    // An empty ID means none was written. It gives -1 like any other refused text, and -1 can
    // never equal a masked LANGID, which lies in 0 to 1023, so FindBuiltinLanguage goes on to the
    // names. DerivedCodePage passes an empty ID for exactly this, to reach the name search alone.
    if (id.empty()) return -1;
    // strtol leaves this on the first character it did not read, which the check below uses to
    // refuse text with anything after the number.
    char* end = nullptr;
    // Base 0 lets strtol pick the base from the prefix: "1031" reads as decimal and "0x0407" as
    // hexadecimal, both giving 1031. A leading 0 without x reads as octal. strtol itself skips
    // leading white space and accepts a sign, so " 1031" and "+1031" give 1031 too.
    const long v = std::strtol(id.c_str(), &end, 0);
    // The whole text must be the number: "1031a" stops at the a and "0x" alone stops at the x, so
    // both are refused. Zero, negatives such as "-7" and anything above 0xFFFF, the largest 16-bit
    // LANGID, are refused as well, so an accepted value lies in 1 to 65535.
    if (*end || v <= 0 || v > 0xFFFF) return -1;
    // Keeps only the primary language in the low 10 bits and drops the sublanguage above them, so
    // regional variants fall together. 1031 is 0x0407 and gives 7, and 0x0807 also gives 7, so
    // both land on the German entry. A value such as 0x0400 gives 0, which no entry has.
    return int(v & 0x3FF);
}

}  // namespace

const std::vector<const char*>& StandardTextKeys() {
    // The lambda runs once, on the first call. C++ initialises a function-local static only once,
    // even with several threads calling. Later calls return the same vector, so callers may keep
    // the reference, and the pointers in it, which are copied from the key tables and point at
    // their strings.
    static const std::vector<const char*> keys = [] {
        std::vector<const char*> k;
        // Menu keys come first and installer keys after them, the order in which each texts array
        // of kLanguages is written, so index i here and texts[i] of a built-in language refer to
        // the same text. Each table is walked until its first null entry.
        for (const char* const* table : {kMenuTextKeys, kInstallerTextKeys})
            for (const char* const* key = table; *key; ++key) k.push_back(*key);
        return k;
    }();
    return keys;
}

const std::vector<const BuiltinLanguage*>& BuiltinLanguages() {
    static const std::vector<const BuiltinLanguage*> all = [] {
        std::vector<const BuiltinLanguage*> v;
        // Takes the address of each element of the static array, so the pointers stay valid for
        // the whole run. They keep table order, English first and Finnish last, eleven in all. As
        // with StandardTextKeys, the vector is built on the first call and shared by every later
        // caller.
        for (const BuiltinLanguage& l : kLanguages) v.push_back(&l);
        return v;
    }();
    return all;
}

const BuiltinLanguage* FindBuiltinLanguage(const std::string& id, const std::vector<std::string>& names) {
    // -1 for an empty or unparsable ID. Because (langid & 0x3FF) is never negative, the first loop
    // then matches nothing and the name search decides.
    const int primary = PrimaryLanguage(id);
    // Only primary languages are compared, so any sublanguage finds its entry: "1046" is 0x0416,
    // primary 0x16, and matches the Portuguese entry 0x0816, whose primary is also 0x16. The
    // eleven entries have distinct primaries, so at most one can match. A match here wins even
    // when the names given point to another language.
    for (const BuiltinLanguage& l : kLanguages)
        if ((l.langid & 0x3FF) == primary) return &l;
    // Reached when the ID is empty, unparsable or of a primary language the table lacks. The outer
    // loop runs over the table, so when the names fit several languages the earlier entry wins:
    // names {"Deutsch", "English"} give English, which is listed before German. An entry with
    // fewer than three names has the rest zero-initialised to null, which is why known is tested
    // before the comparison.
    for (const BuiltinLanguage& l : kLanguages)
        for (const char* known : l.names)
            for (const std::string& name : names)
                if (known && core::EqualsNoCase(name, known)) return &l;
    // Null when neither the ID nor any name fits. DerivedCodePage tests for this before it reads
    // langid.
    return nullptr;
}

int DerivedCodePage(const std::string& id, const std::vector<std::string>& names) {
    // The full LANGID is passed, not the masked primary, because CodePageOfLangId also reads the
    // sublanguage. "0x0804" has primary 4 and sublanguage 2, giving 936, while "0x0404" has
    // sublanguage 1, giving 950. A valid ID decides alone, and the names are not looked at. A
    // primary that function does not list comes back as the Western default.
    if (const int langid = ParseLangId(id); langid > 0) return CodePageOfLangId(langid);
    // The empty ID makes FindBuiltinLanguage skip its ID step, so only the names count. The
    // entry's own langid then picks the code page. For German, 0x0407 has primary 7, which
    // CodePageOfLangId does not list, so the result is the Western default.
    if (const BuiltinLanguage* builtin = FindBuiltinLanguage("", names)) return CodePageOfLangId(builtin->langid);
    // With neither a usable ID nor a known name, the result is the same Western default that
    // CodePageOfLanguage returns for a language whose CodePage value is missing or unknown.
    return kWesternCodePage;
}

}  // namespace disctool

/*
 * A folder-picking dialog built from three linked controls: a tree of the folders on one drive, an
 * owner-drawn combo of the drives with shell icons, and an edit field holding the chosen path.
 * FolderTree keeps one heap record per tree item, owned by items_ and reached through the item's
 * lParam, and lists sub-folders one level ahead on expansion so expand buttons appear only where
 * there is something inside. The dialog's path_ mirrors the edit field: selecting in the tree
 * writes the full path there, and a drive change or a sync rebuilds the tree and walks it along
 * the remembered path. OK reads the field; both OK and Cancel clear the tree's items and image
 * list before the dialog ends.
 */
#include "wizard/folder_browser.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/os/shell_api.h"
#include "ui/busy_cursor.h"
#include "resources/resource_ids.h"
#include "ui/code_page.h"
#include "wizard/right_aligned.h"

namespace wizard {

namespace {

// Casting to unsigned char keeps bytes above 127, negative as char, in the range std::toupper
// accepts.
std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The buffer starts zeroed, so a failed call yields an empty string; InitIcons uses the result
// only as a folder that exists, to learn the shell's folder icons.
std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    ::GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

// The running program's own path: a file known to exist, whose icons stand for files in the tree.
std::string ProgramFile() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Pixel height of each drive entry, given both in MeasureItem and through CB_SETITEMHEIGHT in
// OnInit.
constexpr int kDriveItemHeight = 18;

}  // namespace

// With SHGFI_SYSICONINDEX the shell call returns the system image list's handle rather than a
// success flag, hence the casts.
SystemImageList::SystemImageList() {
    SHFILEINFOA info = {};
    small_ = reinterpret_cast<HIMAGELIST>(
        core::os::ShellFileInfo("", 0, &info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    large_ = reinterpret_cast<HIMAGELIST>(
        core::os::ShellFileInfo("", 0, &info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
}

// Only a list marked as owned is destroyed; otherwise the handles are left to the shell.
SystemImageList::~SystemImageList() {
    if (ownSmall_ && small_) ::ImageList_Destroy(small_);
    if (ownLarge_ && large_) ::ImageList_Destroy(large_);
}

// Returns -1 when the shell call fails, else an index into the system list; small, open and
// selected choose the icon variant.
int SystemImageList::IconIndex(const std::string& path, bool small, bool open, bool selected) {
    SHFILEINFOA info = {};
    UINT flags = SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : 0) | (open ? SHGFI_OPENICON : 0) |
                 (selected ? SHGFI_SELECTED : 0);
    if (!core::os::ShellFileInfo(path.c_str(), 0, &info, flags)) return -1;
    return info.iIcon;
}

// Runs once per tree; icon indices come from the Windows folder and the program file, and the open
// folder falls back to the closed one. InsertItem reads these indices, so this must run before any
// item is added, as OnInit does.
void FolderTree::InitIcons() {
    if (initialised_) return;
    initialised_ = true;
    images_ = std::make_unique<SystemImageList>();
    TreeView_SetImageList(hwnd_, images_->Small(), TVSIL_NORMAL);
    std::string windows = WindowsFolder(), program = ProgramFile();
    folderClosed_ = SystemImageList::IconIndex(windows, true, false, false);
    folderOpen_ = SystemImageList::IconIndex(windows, true, true, false);
    if (folderOpen_ == -1) folderOpen_ = folderClosed_;
    file_ = SystemImageList::IconIndex(program, true, false, false);
    fileSelected_ = SystemImageList::IconIndex(program, true, false, true);
}

// The record is heap-allocated so pszText and the lParam pointer stay valid while items_ grows;
// ItemRecord reads the pointer back. Folders show the closed icon even when selected, and files
// switch to their selected icon. When the insert fails the record is freed and null returned.
HTREEITEM FolderTree::InsertItem(const std::string& text, bool isFolder, HTREEITEM parent, Position position) {
    auto record = std::make_unique<FolderItem>();
    record->tree = this;
    record->text = text;
    record->isFolder = isFolder;
    record->image = isFolder ? folderClosed_ : file_;
    record->selectedImage = isFolder ? folderClosed_ : fileSelected_;

    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = position == kFirst ? TVI_FIRST : position == kLast ? TVI_LAST : TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>(record->text.c_str());
    insert.item.iImage = record->image;
    insert.item.iSelectedImage = record->selectedImage;
    insert.item.lParam = reinterpret_cast<LPARAM>(record.get());
    HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageA(hwnd_, TVM_INSERTITEMA, 0, LPARAM(&insert)));
    if (!item) return nullptr;
    record->item = item;
    items_.push_back(std::move(record));
    return item;
}

// The tree's items go before the records they point to, so no item is left holding a freed
// pointer; the window check lets this run after the window is gone.
void FolderTree::DeleteAllItems() {
    if (hwnd_ && ::IsWindow(hwnd_)) TreeView_DeleteAllItems(hwnd_);
    items_.clear();
}

// The list is detached from the tree before images_ destroys it.
void FolderTree::ReleaseImageList() {
    if (hwnd_ && ::IsWindow(hwnd_)) TreeView_SetImageList(hwnd_, nullptr, TVSIL_NORMAL);
    images_.reset();
}

// Null for a null item or when the tree refuses the query.
FolderItem* FolderTree::ItemRecord(HTREEITEM item) const {
    if (!item) return nullptr;
    TVITEMA data = {};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!::SendMessageA(hwnd_, TVM_GETITEMA, 0, LPARAM(&data))) return nullptr;
    return reinterpret_cast<FolderItem*>(data.lParam);
}

std::string FolderTree::ItemText(HTREEITEM item) const {
    FolderItem* record = ItemRecord(item);
    return record ? record->text : std::string();
}

// Walks up to the root, prepending each text; the root's text already ends in a separator. For
// root "C:\", child "Games" and grandchild "Save": "Save", then "Games\Save", then
// "C:\Games\Save".
std::string FolderTree::FullPath(HTREEITEM item) const {
    std::string path;
    for (HTREEITEM at = item; at; at = ParentOf(at)) {
        std::string text = ItemText(at);
        if (path.empty()) path = text;
        else if (!text.empty() && text.back() == '\\') path = text + path;
        else path = text + "\\" + path;
    }
    return path;
}

void FolderTree::ListSubFolders(HTREEITEM item) {
    std::string full = FullPath(item);
    // The root's path ends in a separator, so it gets only "*.*": "C:\*.*" but "C:\Games\*.*".
    std::string pattern = full + (ParentOf(item) ? "\\*.*" : "*.*");
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Names starting with a dot are skipped, which drops "." and ".." along with any folder so
        // named.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
            InsertItem(found.cFileName, true, item, kSorted);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

// The root becomes the only top item with its sub-folders listed; an empty root leaves the tree
// empty.
void FolderTree::Fill(const std::string& root) {
    ui::BusyCursor busy;
    DeleteAllItems();
    if (root.empty()) return;
    HTREEITEM top = InsertItem(root, true, nullptr, kLast);
    if (top) ListSubFolders(top);
}

void FolderTree::OnExpanded(HTREEITEM item, bool expanded) {
    FolderItem* record = ItemRecord(item);
    if (!record) return;
    // The populated flag keeps a second expansion from listing the grandchildren again as
    // duplicates.
    if (expanded && !record->populated) {
        // Listing the children's sub-folders gives each visible folder its
        // expand button exactly when it has something inside.
        record->populated = true;
        for (HTREEITEM child = FirstChildOf(item); child; child = NextSiblingOf(child)) ListSubFolders(child);
    }
    if (!record->isFolder) return;
    int image = expanded ? folderOpen_ : folderClosed_;
    TVITEMA data = {};
    data.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    data.hItem = item;
    data.iImage = data.iSelectedImage = image;
    ::SendMessageA(hwnd_, TVM_SETITEMA, 0, LPARAM(&data));
}

void FolderTree::ExpandItem(HTREEITEM item) {
    if (!item) return;
    // Expanding by message sends no notification: populate first, so that
    // the item has its grandchildren when it opens.
    OnExpanded(item, true);
    // The state is read back after expanding, since an item without children may not open, and the
    // icon follows what actually happened.
    TreeView_Expand(hwnd_, item, TVE_EXPAND);
    bool open = (TreeView_GetItemState(hwnd_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    OnExpanded(item, open);
}

DriveCombo::DriveCombo() {
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    // The first three characters of the current directory, so "c:\games" gives "C:\".
    currentRoot_ = Upper(folder).substr(0, 3);
}

void DriveCombo::Fill(const std::string& root) {
    Send(CB_RESETCONTENT);
    entries_.clear();
    // A given root replaces the current one and must look like "C:\", since the later match is
    // exact.
    if (!root.empty()) currentRoot_ = Upper(root);
    if (!images_) images_ = std::make_unique<SystemImageList>();
    ui::BusyCursor busy;
    DWORD mask = ::GetLogicalDrives();
    // Bits 0 to 25 of the drive mask stand for A to Z.
    for (int letter = 0; letter < 26; ++letter) {
        if (!(mask & (1u << letter))) continue;
        char driveRoot[4];
        std::snprintf(driveRoot, sizeof driveRoot, "%c:\\", 'A' + letter);
        SHFILEINFOA info = {};
        // A drive the shell gives no display name is left out of both the combo and entries_,
        // keeping the two in step.
        if (!core::os::ShellFileInfo(driveRoot, 0, &info, SHGFI_DISPLAYNAME)) continue;
        auto entry = std::make_unique<DriveEntry>();
        entry->root = driveRoot;
        entry->displayName = info.szDisplayName;
        entry->icon = SystemImageList::IconIndex(driveRoot, true, false, false);
        Send(CB_ADDSTRING, 0, LPARAM(entry->displayName.c_str()));
        entries_.push_back(std::move(entry));
    }
    // Selects the current drive; with no match the combo stays without a selection.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->root == currentRoot_) {
            Send(CB_SETCURSEL, WPARAM(i));
            break;
        }
    }
}

std::string DriveCombo::RootOf(int index) const {
    // Also covers CB_ERR (-1), returned when nothing is selected.
    if (index < 0 || size_t(index) >= entries_.size()) return std::string();
    return entries_[size_t(index)]->root;
}

void DriveCombo::SelectionChanged() {
    std::string root = RootOf(int(Send(CB_GETCURSEL)));
    // An empty root, meaning no selection, leaves the current root unchanged.
    if (!root.empty()) currentRoot_ = root;
}

void DriveCombo::MeasureItem(MEASUREITEMSTRUCT& item) { item.itemHeight = kDriveItemHeight; }

void DriveCombo::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    // The text colour is inverted on a selected line: black 0x000000 becomes 0xFFFFFF.
    if (selected) text = ~text & 0xFFFFFF;
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &item.rcItem);
    // For an empty combo itemID is -1: only the background and focus are drawn.
    if (item.itemID == UINT(-1) || item.itemID >= entries_.size()) return;
    const DriveEntry& entry = *entries_[item.itemID];
    if (images_ && images_->Small() && entry.icon >= 0)
        ::ImageList_Draw(images_->Small(), entry.icon, dc, item.rcItem.left + 2, item.rcItem.top, ILD_TRANSPARENT);
    COLORREF oldColor = ::SetTextColor(dc, text);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::TextOutA(dc, item.rcItem.left + 22, item.rcItem.top + 2, entry.displayName.c_str(),
               int(entry.displayName.size()));
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColor);
}

FolderBrowser::FolderBrowser(HWND parent, std::string initialPath)
    : ui::Dialog(IDD_FOLDER_BROWSER), parent_(parent), initialPath_(std::move(initialPath)) {}

bool FolderBrowser::OnInit() {
    tree_.Attach(GetItem(IDC_BROWSER_TREE));
    drives_.Attach(GetItem(IDC_BROWSER_DRIVES));
    // The path field stays left to right.
    for (int id : {IDC_BROWSER_INFO, IDC_BROWSER_PATH_LABEL, IDC_BROWSER_FOLDERS_LABEL, IDC_BROWSER_DRIVES_LABEL,
                   IDC_BROWSER_DRIVES, IDC_BROWSER_TREE})
        ApplyRightAligned(GetItem(id), rightAligned_);
    tree_.InitIcons();
    // Index -1 sets the height of the selection field, 0 that of the list entries.
    drives_.Send(CB_SETITEMHEIGHT, WPARAM(-1), kDriveItemHeight);
    drives_.Send(CB_SETITEMHEIGHT, 0, kDriveItemHeight);
    ::SendDlgItemMessageA(hwnd_, IDC_BROWSER_PATH, EM_LIMITTEXT, 256, 0);

    path_ = initialPath_;
    // With no initial path the dialog starts at the current directory.
    if (path_.empty()) {
        char folder[MAX_PATH] = {};
        ::GetCurrentDirectoryA(MAX_PATH, folder);
        path_ = folder;
    }
    ShowPath(path_);

    // The texts are the language's; the paths stay in the system's code page.
    const unsigned page = texts_.codePage;
    ui::SetWindowTextIn(hwnd_, texts_.caption, page);
    const std::pair<int, const std::string*> labels[] = {
        {IDC_BROWSER_INFO, &texts_.info},           {IDC_BROWSER_PATH_LABEL, &texts_.pathLabel},
        {IDC_BROWSER_FOLDERS_LABEL, &texts_.foldersLabel}, {IDC_BROWSER_DRIVES_LABEL, &texts_.drivesLabel},
        {IDOK, &texts_.ok},                         {IDCANCEL, &texts_.cancel}};
    // When no font is created for the code page the labels keep the dialog's font.
    languageFont_.Attach(ui::CreateLanguageFont(reinterpret_cast<HFONT>(Send(WM_GETFONT)), page));
    for (const auto& [id, text] : labels) {
        if (languageFont_.Get()) ::SendDlgItemMessageW(hwnd_, id, WM_SETFONT, WPARAM(languageFont_.Get()), FALSE);
        ui::SetItemTextIn(hwnd_, id, *text, page);
    }

    SyncFromPath(true);
    return true;
}

// Setting the field also raises EN_CHANGE, which OnCommand copies back into path_.
void FolderBrowser::ShowPath(const std::string& path) {
    path_ = path;
    ::SetDlgItemTextA(hwnd_, IDC_BROWSER_PATH, path.c_str());
}

void FolderBrowser::SyncFromPath(bool refill) {
    // Selecting each folder along the path rewrites the field and path_ through TVN_SELCHANGED, so
    // the path is remembered first and put back when the walk stopped short, for example at a
    // folder that does not exist yet.
    std::string remembered = path_;
    std::string drive = remembered.size() >= 2 && remembered[1] == ':' ? remembered.substr(0, 2) : std::string();
    // Only a path starting with a drive letter is followed: "d:\games" gives root "D:\"; any other
    // form leaves the tree as it is.
    if (drive.size() < 2) return;
    std::string root = Upper(drive) + "\\";
    if (refill) {
        drives_.Fill(root);
        tree_.Fill(root);
    }
    tree_.ExpandItem(tree_.FirstRootItem());
    SelectAlongPath(remembered);
    if (ui::Window(GetItem(IDC_BROWSER_PATH)).GetText() != remembered) ShowPath(remembered);
}

// "C:\Games\Save" splits into "C:", "Games" and "Save", and the first gets its separator back to
// match the root item "C:\". Each part is matched by case among the previous match's children; the
// walk stops at the first part not found, leaving the deepest match selected. A trailing separator
// adds an empty part that matches nothing.
void FolderBrowser::SelectAlongPath(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        components.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (components.empty()) return;
    components[0] += "\\";
    HTREEITEM first = tree_.FirstRootItem();
    for (const std::string& component : components) {
        std::string wanted = Upper(component);
        HTREEITEM match = nullptr;
        for (HTREEITEM item = first; item; item = tree_.NextSiblingOf(item)) {
            if (Upper(tree_.ItemText(item)) == wanted) {
                match = item;
                break;
            }
        }
        if (!match) return;
        tree_.SelectItem(match);
        tree_.ExpandItem(match);
        first = tree_.FirstChildOf(match);
    }
}

// The tree is rebuilt for the newly chosen drive while the typed path is kept and restored in the
// field; the sync then selects along it only when it lies on that drive.
void FolderBrowser::DriveChanged() {
    drives_.SelectionChanged();
    std::string root = drives_.RootOf(int(drives_.Send(CB_GETCURSEL)));
    ui::BusyCursor busy;
    std::string remembered = path_;
    tree_.Fill(root);
    if (ui::Window(GetItem(IDC_BROWSER_PATH)).GetText() != remembered) ShowPath(remembered);
    SyncFromPath(false);
    tree_.ExpandItem(tree_.FirstRootItem());
}

void FolderBrowser::OnOK() {
    // The result comes from the field, not the tree, so a typed path that does not exist is
    // returned as written.
    resultPath_ = ui::Window(GetItem(IDC_BROWSER_PATH)).GetText();
    tree_.DeleteAllItems();
    tree_.ReleaseImageList();
    End(IDOK);
}

void FolderBrowser::OnCancel() {
    tree_.DeleteAllItems();
    tree_.ReleaseImageList();
    End(IDCANCEL);
}

bool FolderBrowser::OnCommand(int id, int code, HWND control) {
    // Keeps path_ equal to the field, whether the user typed or ShowPath wrote it.
    if (id == IDC_BROWSER_PATH && code == EN_CHANGE) {
        path_ = ui::Window(GetItem(IDC_BROWSER_PATH)).GetText();
        return true;
    }
    if (id == IDC_BROWSER_DRIVES && code == CBN_SELCHANGE) {
        DriveChanged();
        return true;
    }
    return ui::Dialog::OnCommand(id, code, control);
}

bool FolderBrowser::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
    case WM_DRAWITEM:
        // Only the drive combo is owner-drawn here; anything else goes to default handling.
        if (wParam != IDC_BROWSER_DRIVES) return false;
        drives_.DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        *result = TRUE;
        return true;
    case WM_MEASUREITEM:
        if (wParam != IDC_BROWSER_DRIVES) return false;
        drives_.MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        *result = TRUE;
        return true;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_BROWSER_TREE) return false;
        const NMTREEVIEWA* tree = reinterpret_cast<const NMTREEVIEWA*>(lParam);
        switch (header->code) {
        case TVN_ITEMEXPANDEDA:
        // Both the ANSI and the wide notification codes are handled, whichever form the tree
        // sends.
        case TVN_ITEMEXPANDEDW:
            tree_.OnExpanded(tree->itemNew.hItem, (tree->itemNew.state & TVIS_EXPANDED) != 0);
            return true;
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW:
            if (tree->itemNew.hItem) ShowPath(tree_.FullPath(tree->itemNew.hItem));
            return true;
        case NM_CLICK:
        case NM_RCLICK: {
            // Either button selects the item under the cursor.
            TVHITTESTINFO hit = {};
            DWORD at = ::GetMessagePos();
            // The position is packed in screen coordinates; the short casts keep negative values
            // on monitors left of or above the primary one.
            hit.pt = {short(LOWORD(at)), short(HIWORD(at))};
            ::ScreenToClient(tree_.Handle(), &hit.pt);
            HTREEITEM item = TreeView_HitTest(tree_.Handle(), &hit);
            if (item && (hit.flags & TVHT_ONITEM)) tree_.SelectItem(item);
            *result = 0;
            return true;
        }
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

}  // namespace wizard

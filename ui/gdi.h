// Drawing helpers: GDI object and device-context owners, and the off-screen
// surface the menu and the wizard paint through to avoid flicker.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ui {

// Owns one GDI object (bitmap, brush, pen, font) and deletes it at the end.
template <typename Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : handle_(other.Detach()) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    Handle Get() const { return handle_; }
    operator Handle() const { return handle_; }
    void Attach(Handle handle) {
        Reset();
        handle_ = handle;
    }
    Handle Detach() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }
    void Reset() {
        if (handle_) ::DeleteObject(handle_);
        handle_ = nullptr;
    }

private:
    Handle handle_ = nullptr;
};

using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;
using Font = GdiObject<HFONT>;

// Owns an icon made for us (LoadImage at a size, CreateIcon...); a shared
// icon from LoadIcon must not be given to it.
class Icon {
public:
    Icon() = default;
    explicit Icon(HICON icon) : icon_(icon) {}
    ~Icon() { Reset(); }
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;
    Icon(Icon&& other) noexcept : icon_(other.Detach()) {}
    Icon& operator=(Icon&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    HICON Get() const { return icon_; }
    void Attach(HICON icon) {
        Reset();
        icon_ = icon;
    }
    HICON Detach() {
        HICON icon = icon_;
        icon_ = nullptr;
        return icon;
    }
    void Reset() {
        if (icon_) ::DestroyIcon(icon_);
        icon_ = nullptr;
    }

private:
    HICON icon_ = nullptr;
};

// The DC of one WM_PAINT: BeginPaint when made, EndPaint when it goes.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(::BeginPaint(window, &paint_)) {}
    ~PaintDc() { ::EndPaint(window_, &paint_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC Get() const { return dc_; }
    const RECT& Dirty() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_ = {};
    HDC dc_;
};

// A window's DC from GetDC (null: the screen's), released when it goes.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC and puts the one it replaced back when it
// goes; a null object selects nothing.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (previous_) ::SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A memory device context with a bitmap compatible with a window's: paint
// into Dc(), then CopyTo() the window in one step.
class OffscreenSurface {
public:
    OffscreenSurface() = default;
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool Create(HDC reference, int width, int height);
    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool CopyTo(HDC target, int x, int y) const;

private:
    void Release();
    HDC dc_ = nullptr;
    Bitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Draws width x height pixels of 4 bytes each (blue, green, red, unused),
// rows top to bottom, at (x, y). False when bytes holds fewer pixels.
bool DrawPixels(HDC dc, int x, int y, int width, int height, const uint8_t* bytes, size_t size);
// The same at a whole-number scale (each pixel a scale x scale block, nearest
// neighbour, so a picture stays sharp on a high-DPI screen).
bool DrawPixels(HDC dc, int x, int y, int width, int height, int scale, const uint8_t* bytes, size_t size);
// Fills a rectangle with one colour.
void FillColor(HDC dc, const RECT& rect, COLORREF color);

}  // namespace ui

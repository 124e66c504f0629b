#pragma once

// The pages of the gallery program. A page is one function that builds the
// widgets to look at and returns the window to show (or null when it showed
// its windows itself); it registers itself with MIXORA_GALLERY_PAGE in its
// own source file, so that adding a page is adding one function:
//
//   QWidget* ControlsPage(const QStringList& arguments) { ... }
//   MIXORA_GALLERY_PAGE("controls", ControlsPage)
//
// The arguments are those after the page name on the command line
// ("MixoraGallery overlay loading" gives the page "overlay" {"loading"}).
// Pages run on the GUI thread with the application and its fonts made.

#include <QStringList>
#include <map>
#include <string>

class QWidget;

namespace mixora::gallery
{

using PageFunction = QWidget* (*)(const QStringList& arguments);

// Every registered page by name.
std::map<std::string, PageFunction>& Pages();

struct PageRegistration
{
    PageRegistration(const char* name, PageFunction page) { Pages()[name] = page; }
};

// Places a top-level window of a page at (x, y) of the screen: the screen of
// the screenshots (Xvfb, no window manager) puts windows where they ask.
void PlaceWindow(QWidget* window, int x, int y);

} // namespace mixora::gallery

#define MIXORA_GALLERY_PAGE_JOIN2(a, b) a##b
#define MIXORA_GALLERY_PAGE_JOIN(a, b) MIXORA_GALLERY_PAGE_JOIN2(a, b)
// The registration's name takes a counter rather than the line: two pages
// compiled in one unity batch may register on the same line of their files.
#define MIXORA_GALLERY_PAGE(name, function)                                                                            \
    static const ::mixora::gallery::PageRegistration MIXORA_GALLERY_PAGE_JOIN(galleryPage_, __COUNTER__)(name,         \
                                                                                                         function);

#pragma once
// The pages of the screenshot gallery. A page is a function that builds widgets and hands each
// window it wants photographed to the camera; it registers itself from its own .cpp file:
//
//   #include "GalleryRegistry.h"
//   static GalleryRegistration reg("tool-box", [](GalleryCamera &camera) {
//       CMyToolBox box;                   // build and fill the widget as a page would
//       box.resize(240, 300);
//       camera.Shoot(&box);               // saved as tool-box.png
//       camera.Shoot(&box, "second");     // saved as tool-box-second.png
//   });
//
// Modal dialogs need no special care: every exec() during a page (CTitleDialog subclasses,
// ExecDialog) is photographed by the gallery's dialog hook and answered 0, named after the page
// (and "-2", "-3" ... for later ones on the same page). GUI thread only.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

class GalleryCamera
{
public:
    virtual ~GalleryCamera() = default;
    // Shows the window (when hidden), waits until it is drawn and saves it.
    virtual void Shoot(QWidget *window, const QString &suffix = QString()) = 0;
};

using GalleryPageFn = std::function<void(GalleryCamera &camera)>;

struct GalleryPage
{
    QString name;
    GalleryPageFn run;
};

class GalleryRegistry
{
public:
    static void Add(const QString &name, GalleryPageFn run);
    // Sorted by name.
    static QList<GalleryPage> Pages();
};

struct GalleryRegistration
{
    GalleryRegistration(const char *name, GalleryPageFn run)
    {
        GalleryRegistry::Add(QString::fromUtf8(name), std::move(run));
    }
};

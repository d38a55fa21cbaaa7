#pragma once
// The business page's modules that live in other page folders (the e-map editor, alarm linkage):
// each folder offers its item widget and page creators, and the program registers them at
// start-up, as with the main window's pages. The business page builds the modules of its own
// folder directly and asks this table for the others; a module without a creator is left out of
// the tool box. Since pages never include one another, the business page and a module of
// another folder meet at CBusinessLinks: the module's linker connects its item and page to it
// with pointer-to-member syntax. GUI thread only.
#include "mainwindow/PageRegistry.h"

#include <QWidget>

#include <functional>

enum BusinessModule {
    BUS_MODULE_STORAGE = 0, // storage plans
    BUS_MODULE_TOURPLAN,    // monitor tasks (tours)
    BUS_MODULE_TVWALL,      // TV wall
    BUS_MODULE_EMAP,        // e-map editor
    BUS_MODULE_ALARMLINK,   // alarm linkage
    BUS_MODULE_COUNT
};

// What the business page tells the modules of other folders, and what they tell one another
// through it. The business page owns one.
class CBusinessLinks : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The alarm linkage opens: its source list reloads the sources.
    void sig_RefreshAlarmSourceList();
    // The TV wall's decoders changed: the alarm linkage page reloads them.
    void sig_DecoderSettingChanged();
    // The user leaves the e-map editor: it warns of unsaved changes.
    void sig_LeavingEmapEditor();
};

// Connects a module's item and page (both made by its creators; the item may be null) to each
// other and to the business page's links. Called once, when the page is made.
using BusinessModuleLinker =
    std::function<void(QWidget *item, QWidget *page, CBusinessLinks *links)>;

// Creates a module's widget with the business page as parent; context is the one the main
// window gave the business page. An item creator may be left empty when the module's tool box
// item is an empty placeholder.
using BusinessWidgetCreator =
    std::function<QWidget *(QWidget *businessPage, const PageContext &context)>;

void RegisterBusinessModule(BusinessModule module, BusinessWidgetCreator itemCreator,
                            BusinessWidgetCreator pageCreator,
                            BusinessModuleLinker linker = BusinessModuleLinker());
bool HasBusinessModule(BusinessModule module);
// Null when the module or that creator is not registered.
QWidget *CreateBusinessItem(BusinessModule module, QWidget *businessPage,
                            const PageContext &context);
QWidget *CreateBusinessPage(BusinessModule module, QWidget *businessPage,
                            const PageContext &context);
// Runs the module's linker, when it has one.
void LinkBusinessModule(BusinessModule module, QWidget *item, QWidget *page, CBusinessLinks *links);

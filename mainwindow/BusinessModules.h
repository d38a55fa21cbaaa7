#pragma once
// The business page's modules that live in other page folders (the e-map editor, alarm linkage):
// each folder offers its item widget and page creators, and the program registers them at
// start-up, as with the main window's pages. The business page builds the modules of its own
// folder directly and asks this table for the others; a module without a creator is left out of
// the tool box. The business page wires the modules together by their signal and slot names,
// since pages never include one another. GUI thread only.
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

// Creates a module's widget with the business page as parent; context is the one the main
// window gave the business page. An item creator may be left empty when the module's tool box
// item is an empty placeholder.
using BusinessWidgetCreator =
    std::function<QWidget *(QWidget *businessPage, const PageContext &context)>;

void RegisterBusinessModule(BusinessModule module, BusinessWidgetCreator itemCreator,
                            BusinessWidgetCreator pageCreator);
bool HasBusinessModule(BusinessModule module);
// Null when the module or that creator is not registered.
QWidget *CreateBusinessItem(BusinessModule module, QWidget *businessPage,
                            const PageContext &context);
QWidget *CreateBusinessPage(BusinessModule module, QWidget *businessPage,
                            const PageContext &context);

/*
 * Holds the process's single panel and passes the Configure_ calls on to it, keeping the language
 * file and callbacks aside so that they may be given before or after Configure_Init.
 */
#include "Configure.h"

#include "ConfigurePanel.h"

#include <QPointer>
#include <QRect>

namespace {

// Turns null by itself when the host deletes its child panel, so a later Configure_Init can build
// a new one.
QPointer<CConfigurePanel> g_panel;
QString g_languageFile;
CONFIGURE_GET_CALLBACK g_get = nullptr;
CONFIGURE_SET_CALLBACK g_set = nullptr;
unsigned long g_user = 0;

void Bind()
{
    if (g_panel)
        g_panel->SetCallbacks(g_get, g_set, reinterpret_cast<void *>(g_user));
}

} // namespace

int Configure_Language(const QString &file)
{
    g_languageFile = file;
    if (g_panel)
        g_panel->SetLanguageFile(file);
    return 0;
}

int Configure_Init(QWidget *host)
{
    if (!host || g_panel)
        return -1;
    g_panel = new CConfigurePanel(host);
    g_panel->SetLanguageFile(g_languageFile);
    g_panel->hide();
    Bind();
    return 0;
}

int Configure_UnInit()
{
    delete g_panel.data();
    g_panel.clear();
    g_get = nullptr;
    g_set = nullptr;
    g_user = 0;
    return 0;
}

int Configure_SetCallbackFunc(CONFIGURE_GET_CALLBACK get, CONFIGURE_SET_CALLBACK set,
                              unsigned long user)
{
    g_get = get;
    g_set = set;
    g_user = user;
    Bind();
    return 0;
}

int Configure_Refresh()
{
    if (!g_panel)
        return -1;
    g_panel->Refresh();
    return 0;
}

int Configure_MoveWindow(QRect *rect, bool show)
{
    if (!g_panel || !rect)
        return -1;
    // Only the size of rect counts: the panel is a child, so its origin is the host's own corner.
    g_panel->Place(QRect(QPoint(0, 0), rect->size()), show);
    return 0;
}

QWidget *Configure_Panel()
{
    return g_panel.data();
}

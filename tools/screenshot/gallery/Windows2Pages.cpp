// Gallery pages of the tool box, the control list and its managed form, the control table,
// the filter tree, the slider and the elastic panel.
#include "GalleryRegistry.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "widgets/EladticTitle.h"
#include "widgets/ElasticWnd.h"
#include "widgets/ListManageBase.h"
#include "widgets/MyCtrlTable.h"
#include "widgets/MyFilterProxyModel.h"
#include "widgets/MyFilterTreeView.h"
#include "widgets/MySlider.h"
#include "widgets/MyTableItem.h"
#include "widgets/MyToolBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Returns the text for a dotted language key such as "Monitor.Channel". It relies on main having
// called LoadLanguage before any page runs.
QString Tr(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// A page background as the client's pages have it.
void PaintAsPage(QWidget *w)
{
    // The style sheet below selects by this object name, so the background applies to the page
    // alone and does not cascade to the widgets placed on it.
    w->setObjectName(QStringLiteral("galleryPage"));
    // The style value is pasted between the braces as it is, so it has to hold complete
    // declarations, not a bare colour.
    w->setStyleSheet(QStringLiteral("QWidget#galleryPage{%1}")
                         .arg(CGlobalContext::GetInstance()->GetStyleValue(
                             QStringLiteral("/MultiView/MAIN_BKGround"))));
    w->setAttribute(Qt::WA_StyledBackground);
}

// The page lives on the stack and goes when the function returns. The box is created without a
// parent; addWidget gives it to the page, which then deletes it.
void ToolBoxPage(GalleryCamera &camera)
{
    QWidget page;
    PaintAsPage(&page);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new CMyToolBox;
    const QStringList titles{Tr(QStringLiteral("Monitor.Device Name")),
                             Tr(QStringLiteral("Monitor.Channel")),
                             Tr(QStringLiteral("Monitor.Stream"))};
    for (int i = 0; i < titles.size(); ++i) {
        auto *content =
            new QLabel(QStringLiteral("Gate 127.0.0.%1\nLobby 127.0.0.%2").arg(i + 2).arg(i + 5));
        content->setMinimumHeight(120);
        content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        content->setMargin(8);
        box->AddItem(titles.at(i), content, 0);
    }
    layout->addWidget(box);
    page.resize(240, 320);
    box->setCurrentItem(1);
    camera.Shoot(&page);
}

void ControlListPage(GalleryCamera &camera)
{
    QWidget page;
    PaintAsPage(&page);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *list = new CListManageBase;
    layout->addWidget(list);
    page.resize(220, 240);
    // Here the page is shown before its items are created, so they are added to a visible list.
    // Shoot shows a window just when it is still hidden, so it leaves this one as it is.
    page.show();
    for (int i = 0; i < 4; ++i)
        list->CreateItem(QStringLiteral("Tour %1").arg(i + 1));
    list->SetCurrentItem(1);
    camera.Shoot(&page);
}

void ControlTablePage(GalleryCamera &camera)
{
    QWidget page;
    PaintAsPage(&page);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *table = new CMyCtrlTable;
    table->SetHeaderLabels({Tr(QStringLiteral("Monitor.Device Name")),
                            Tr(QStringLiteral("Monitor.Channel")),
                            Tr(QStringLiteral("Monitor.Stream"))});
    layout->addWidget(table);
    page.resize(420, 260);
    page.show();
    const char *const devices[][3] = {{"Gate", "127.0.0.2", "8000"},
                                      {"Lobby", "127.0.0.3", "8000"},
                                      {"Yard", "127.0.0.4", "8001"}};
    // The count must match the rows of devices, and i + 1 supplies the channel column.
    for (int i = 0; i < 3; ++i) {
        auto *row = new CMyTableItem;
        table->AddItem(row);
        // One text per header column, in header order: the first row reads Gate, 1, 0.
        row->SetTexts(
            {QString::fromLatin1(devices[i][0]), QString::number(i + 1), QStringLiteral("0")});
        row->SetInfoTexts({QStringLiteral("NVR-4"), QString::fromLatin1(devices[i][1]),
                           QString::fromLatin1(devices[i][2])});
    }
    table->Item(1)->SetContentVisible(true);
    camera.Shoot(&page);
}

struct Node
{
    int kind;
    int id;
};
Node g_group{0, 1};
Node g_device{1, 2};
Node g_channel{2, 2};

// The item stores just the address of the node and does not own it, so the node must outlive the
// model. The globals above meet this.
QStandardItem *NodeItem(const QString &text, Node *node)
{
    auto *item = new QStandardItem(text);
    // The pointer travels as a qint64, so code reading kNodeRole has to take out that type and
    // cast it back.
    item->setData(QVariant::fromValue<qint64>(qint64(reinterpret_cast<quintptr>(node))),
                  CMyFilterProxyModel::kNodeRole);
    return item;
}

void FilterTreePage(GalleryCamera &camera)
{
    // Declared before the view so that it is destroyed after it.
    QStandardItemModel model;
    QStandardItem *root = NodeItem(QStringLiteral("Headquarters"), &g_group);
    // The third name tests the filter text 10.1. As a regular expression its dot would match the 9
    // in "1091"; as plain text it fits just the two addresses.
    const char *const devices[] = {"10.1.2.3", "10.1.2.4", "1091 Gate"};
    for (const char *name : devices) {
        QStandardItem *device = NodeItem(QString::fromLatin1(name), &g_device);
        for (int c = 1; c <= 2; ++c)
            device->appendRow(NodeItem(QStringLiteral("Channel %1").arg(c), &g_channel));
        root->appendRow(device);
    }
    model.appendRow(root);
    CMyFilterTreeView view;
    view.setModel(&model);
    view.resize(260, 300);
    view.show();
    view.expandAll();
    camera.Shoot(&view);
    QTest::keyClicks(view.SearchLine(), QStringLiteral("10.1"));
    // Expanded again after typing, so that the second picture shows the remaining branches open.
    view.expandAll();
    camera.Shoot(&view, QStringLiteral("filtered"));
}

void SliderPage(GalleryCamera &camera)
{
    QWidget page;
    PaintAsPage(&page);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *slider = new CMySlider;
    // The range comes first because a slider clamps its value to the range in force.
    slider->SetRange(1, 128);
    slider->setValue(64);
    layout->addWidget(slider);
    page.resize(260, 44);
    camera.Shoot(&page);
}

void ElasticPanelPage(GalleryCamera &camera)
{
    QWidget page;
    PaintAsPage(&page);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the collapsed panels together at the top instead of spreading them over the page
    // height.
    layout->setAlignment(Qt::AlignTop);
    CElasticWnd *panels[2];
    const QStringList titles{Tr(QStringLiteral("Monitor.Device Name")),
                             Tr(QStringLiteral("Monitor.Channel"))};
    for (int i = 0; i < 2; ++i) {
        panels[i] = new CElasticWnd;
        panels[i]->SetTitleWidget(new CEladticTitle(titles.at(i), 0), true);
        auto *content = new QLabel(QStringLiteral("Gate 127.0.0.2\nLobby 127.0.0.3"));
        content->setMinimumHeight(80);
        content->setMargin(8);
        panels[i]->SetContentWidget(content);
        panels[i]->SetExpanded(false);
        layout->addWidget(panels[i]);
    }
    page.resize(240, 220);
    camera.Shoot(&page, QStringLiteral("collapsed"));
    // The first Shoot has already shown the page, so the title is laid out and can take a click.
    // The click opens the panel the way a user would.
    QTest::mouseClick(panels[0]->TitleWidget(), Qt::LeftButton);
    camera.Shoot(&page, QStringLiteral("expanded"));
}

// These objects are built before main starts, so their pages are registered by the time main asks
// for the list. The string is both the command-line name and the start of the PNG name, as in
// elastic-panel-collapsed.png.
GalleryRegistration g_toolBox("tool-box", ToolBoxPage);
GalleryRegistration g_controlList("control-list", ControlListPage);
GalleryRegistration g_controlTable("control-table", ControlTablePage);
GalleryRegistration g_filterTree("filter-tree", FilterTreePage);
GalleryRegistration g_slider("slider", SliderPage);
GalleryRegistration g_elasticPanel("elastic-panel", ElasticPanelPage);

} // namespace

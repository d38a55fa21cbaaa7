/*
 * Builds a table row with two faces in one layout, a line of cells and a detail panel, and
 * SetContentVisible swaps them. Both constructors run BuildForm first; the panel is then filled by
 * InitContent or with the caller's widget. A new row has no cells, so CreateCells has to run
 * before SetTexts for the texts to land in them. Clicks on the cells, the detail header and the
 * delete button are caught in eventFilter. The row does not delete itself: it emits released with
 * the id from SetId and leaves the rest to the receiver.
 */
#include "widgets/MyTableItem.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "widgets/MyHeaderLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

CMyTableItem::CMyTableItem(QWidget *parent) : QFrame(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    BuildForm();
    // In a constructor this class's version runs, even when a derived class overrides InitContent.
    InitContent();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CMyTableItem::CMyTableItem(QWidget *content, QWidget *parent) : QFrame(parent), m_content(content)
{
    CORVANE_ASSERT_GUI_THREAD();
    BuildForm();
    // The layout makes the content a child of the detail panel, which then owns it. The caption
    // and value labels stay null in such a row.
    if (m_content)
        m_detailLayout->addWidget(m_content);
}

void CMyTableItem::BuildForm()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The row's outline, its cells' and its detail panel's faces are the skin's; the texts take
    // the application's text colours (the disabled one while the row is disabled).
    CGlobalContext *context = CGlobalContext::GetInstance();
    setObjectName(QStringLiteral("item"));
    setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/CtrlTable_Item")));
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 1, 1, 1);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setSizeConstraint(QLayout::SetMaximumSize);

    m_cellSplitter = new QSplitter(Qt::Horizontal, this);
    m_cellSplitter->setFixedHeight(20);
    m_cellSplitter->setHandleWidth(1);
    m_cellSplitter->setChildrenCollapsible(false);
    m_cellSplitter->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/CtrlTable_ItemCells")));
    m_mainLayout->addWidget(m_cellSplitter);

    m_deleteButton = new QToolButton(this);
    m_deleteButton->setText(QStringLiteral("X"));
    m_deleteButton->setFixedSize(15, 15);
    m_deleteButton->setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
    m_deleteButton->installEventFilter(this);

    m_detailPanel = new QWidget(this);
    m_detailPanel->setObjectName(QStringLiteral("center"));
    m_detailPanel->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/CtrlTable_ItemDetail")));
    m_detailPanel->setAttribute(Qt::WA_StyledBackground);
    m_detailLayout = new QVBoxLayout(m_detailPanel);
    m_detailLayout->setContentsMargins(6, 0, 6, 0);
    m_detailLayout->setAlignment(Qt::AlignTop);
    m_detailHeader = new QLabel(QStringLiteral("header"), m_detailPanel);
    m_detailHeader->setMinimumHeight(20);
    m_detailHeader->installEventFilter(this);
    m_detailLayout->addWidget(m_detailHeader);
    m_detailPanel->hide();
    m_mainLayout->addWidget(m_detailPanel);
    // The button is in no layout, and the detail panel, created after it, would otherwise cover
    // it.
    m_deleteButton->raise();
}

void CMyTableItem::InitContent()
{
    CORVANE_ASSERT_GUI_THREAD();
    CInitLanguage *language = CInitLanguage::GetInstance();
    const QString captions[3] = {
        language->Translate(QStringLiteral("Monitor.Device Model:")),
        language->Translate(QStringLiteral("Monitor.IP:")),
        language->Translate(QStringLiteral("Monitor.Port:")),
    };
    auto *grid = new QGridLayout;
    grid->setContentsMargins(1, 1, 1, 1);
    for (int i = 0; i < 3; ++i) {
        m_captions[i] = new QLabel(captions[i], m_detailPanel);
        // A value label shows its caption until SetInfoTexts replaces it, and GetTexts returns
        // that caption until then.
        m_values[i] = new QLabel(captions[i], m_detailPanel);
        m_values[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(m_captions[i], i, 0);
        grid->addWidget(m_values[i], i, 1);
    }
    m_detailLayout->addLayout(grid);
}

void CMyTableItem::CreateCells(int count)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The old cells are destroyed at once, so pointers taken earlier from Cells() are no longer
    // valid.
    qDeleteAll(m_cells);
    m_cells.clear();
    const QString empty = CInitLanguage::GetInstance()->Translate(QString());
    for (int i = 0; i < count; ++i) {
        auto *cell = new CMyHeaderLabel(empty, m_cellSplitter);
        // The name serves both the style rule below and eventFilter, which recognises a cell by
        // it.
        cell->setObjectName(QStringLiteral("header"));
        cell->setStyleSheet(QStringLiteral("QFrame#header{padding:3px;}"));
        cell->installEventFilter(this);
        m_cellSplitter->addWidget(cell);
        m_cells.append(cell);
    }
    // Handle i lies before cell i and handle 0 is always hidden, so 3 cells have handles 1 and 2
    // to lock. setSizes still works on a locked splitter.
    for (int i = 1; i < m_cellSplitter->count(); ++i)
        m_cellSplitter->handle(i)->setEnabled(false);
}

void CMyTableItem::SetTexts(const QStringList &texts)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (texts.isEmpty())
        return;
    // Extra texts are dropped and extra cells keep what they show: 2 texts on 3 cells leave the
    // third as it was.
    for (int i = 0; i < texts.size() && i < m_cells.size(); ++i)
        m_cells.at(i)->SetText(texts.at(i));
    m_detailHeader->setText(texts.size() == 1 ? texts.at(0) : texts.at(1));
}

void CMyTableItem::SetInfoTexts(const QStringList &texts)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Values without a new text stay unchanged, and a row with a caller's widget has no value
    // labels to fill.
    for (int i = 0; i < 3 && i < texts.size(); ++i) {
        if (m_values[i])
            m_values[i]->setText(texts.at(i));
    }
}

QStringList CMyTableItem::GetTexts() const
{
    CORVANE_ASSERT_GUI_THREAD();
    QStringList texts;
    for (const CMyHeaderLabel *cell : m_cells)
        texts << cell->Text();
    // A row of 4 cells returns 7 texts, or just 4 when it was built with a caller's widget.
    for (const QLabel *value : m_values) {
        if (value)
            texts << value->text();
    }
    return texts;
}

void CMyTableItem::SetDeleteButtonVisible(bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_deleteButton->setVisible(visible);
}

void CMyTableItem::SetContentVisible(bool detail)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_cellSplitter->setVisible(!detail);
    m_detailPanel->setVisible(detail);
}

bool CMyTableItem::IsContentVisible() const
{
    CORVANE_ASSERT_GUI_THREAD();
    // isHidden looks at the panel's own state, so the answer also holds while the row or its table
    // is not on screen, when isVisible would be false.
    return !m_detailPanel->isHidden();
}

void CMyTableItem::setSizes(QList<int> &sizes)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_cellSplitter->setSizes(sizes);
}

void CMyTableItem::deleteSelf()
{
    CORVANE_ASSERT_GUI_THREAD();
}

bool CMyTableItem::eventFilter(QObject *watched, QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QEvent::Type type = event->type();
    // The second press of a quick pair arrives as a double click event and would otherwise be
    // missed.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (press && watched == m_detailHeader) {
        SetContentVisible(false);
    } else if (press && watched->objectName() == QLatin1String("header")) {
        SetContentVisible(true);
    } else if (type == QEvent::MouseButtonRelease && watched == m_deleteButton) {
        // The receiver answers through this reference, so it must be connected directly. With no
        // receiver, or one that leaves ok false, the release goes on to the button as usual.
        bool ok = false;
        emit released(m_id, ok);
        if (ok)
            return true; // the row is on its way out: nothing more may touch it
    }
    return QFrame::eventFilter(watched, event);
}

void CMyTableItem::resizeEvent(QResizeEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QFrame::resizeEvent(event);
    // In a row 300 pixels wide the button starts at 280 and, being 15 wide, leaves 5 pixels free
    // on the right.
    m_deleteButton->move(width() - 20, 5);
}

void CMyTableItem::showEvent(QShowEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QFrame::showEvent(event);
    // Content that was hidden or taken out of the layout since the last show is brought back here.
    // The row keeps a plain pointer to it, so the widget must live as long as the row.
    if (m_content) {
        m_content->setVisible(true);
        if (m_detailLayout->indexOf(m_content) < 0)
            m_detailLayout->addWidget(m_content);
    }
}

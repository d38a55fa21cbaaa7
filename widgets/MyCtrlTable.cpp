/*
 * Shows rows of cells under a header whose splitter sets the column widths. Header sizes pass
 * through Adjust and go out as splitterMoved, which each row receives in its setSizes. Rows are
 * kept by id, not by position, and a row's released signal leads back to remove. Set the header
 * labels before adding rows, because a row gets as many cells as there are labels at that moment.
 */
#include "widgets/MyCtrlTable.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "widgets/MyTableItem.h"
#include "widgets/Splitter.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CMyCtrlTable::CMyCtrlTable(QWidget *parent) : QFrame(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    setObjectName(QStringLiteral("table"));
    // Type 0 gets the fixed frame alone; other types add a background read from OEMStyle.conf.
    if (context->GetOemType() == 0) {
        setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #B0B0B0; border-radius:4px;}"));
    } else {
        setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #B0B0B0; border-radius:4px;%1}")
                          .arg(context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"),
                                                      QStringLiteral("OEMStyle.conf"))));
    }
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_headerSplitter = new CSplitter(this);
    m_headerSplitter->setFixedHeight(20);
    m_headerSplitter->setHandleWidth(1);
    m_headerSplitter->setStyleSheet(context->GetStyleValue(
        QStringLiteral("/MultiView/ListHead_Split"), QStringLiteral("OEMStyle.conf")));
    // Both forms of the signal are connected: the two-integer one makes the table read the sizes
    // itself, while the list one brings them along.
    connect(m_headerSplitter, qOverload<int, int>(&QSplitter::splitterMoved), this,
            qOverload<int, int>(&CMyCtrlTable::moveSplitter));
    connect(m_headerSplitter, qOverload<QList<int> &>(&CSplitter::splitterMoved), this,
            qOverload<QList<int> &>(&CMyCtrlTable::moveSplitter));

    m_scrollArea = new QScrollArea(this);
    // Lets the rows widget follow the width of the scroll area.
    m_scrollArea->setWidgetResizable(true);
    m_rowsWidget = new QWidget;
    m_rowsWidget->setObjectName(QStringLiteral("center"));
    if (context->GetOemType() == 0)
        m_rowsWidget->setStyleSheet(
            QStringLiteral("QWidget#center{border:0px;background:rgba(255,255,255,0);}"));
    m_rowsLayout = new QVBoxLayout(m_rowsWidget);
    m_rowsLayout->setContentsMargins(3, 3, 3, 3);
    m_rowsLayout->setSpacing(3);
    m_rowsLayout->setAlignment(Qt::AlignTop);
    m_scrollArea->setWidget(m_rowsWidget);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 1, 1, 1);
    m_mainLayout->setSpacing(1);
    m_mainLayout->addWidget(m_headerSplitter);
    m_mainLayout->addWidget(m_scrollArea);
}

CMyCtrlTable::~CMyCtrlTable() = default;

void CMyCtrlTable::SetHeaderLabels(const QStringList &texts)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Labels are appended, so a second call adds columns and does not replace the first ones.
    for (const QString &text : texts) {
        auto *label = new QLabel(text, m_headerSplitter);
        label->setStyleSheet(QStringLiteral("QLabel{padding:3px;}"));
        m_headerSplitter->addWidget(label);
        m_headerLabels.append(label);
    }
}

void CMyCtrlTable::Adjust(QList<int> &sizes)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (sizes.size() < 2)
        return;
    // The rows layout has 3-pixel margins left and right, so the outer columns give up 3 each to
    // keep the cell borders under the header's: 100, 80, 120 becomes 97, 80, 117. Fewer than two
    // columns are left as they are.
    sizes.first() -= 3;
    sizes.last() -= 3;
}

QList<int> CMyCtrlTable::AdjustedSizes() const
{
    CORVANE_ASSERT_GUI_THREAD();
    QList<int> sizes = m_headerSplitter->sizes();
    Adjust(sizes);
    return sizes;
}

int CMyCtrlTable::AddItem(CMyTableItem *row)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int id = m_nextId++;
    row->SetId(id);
    row->CreateCells(int(m_headerLabels.size()));
    // A new row takes the present widths at once instead of waiting for the next splitter move.
    QList<int> sizes = AdjustedSizes();
    row->setSizes(sizes);
    m_rows.insert(id, row);
    m_rowsLayout->addWidget(row);
    // From here on the row follows the header; remove cuts this link and the next one.
    connect(this, &CMyCtrlTable::splitterMoved, row, &CMyTableItem::setSizes);
    connect(row, &CMyTableItem::released, this, &CMyCtrlTable::remove);
    return id;
}

CMyTableItem *CMyCtrlTable::Item(int id) const
{
    CORVANE_ASSERT_GUI_THREAD();
    // Ids are never reused, so after removals a row's id can exceed the number of rows: look
    // the id up rather than comparing it with the count.
    if (id < 0)
        return nullptr;
    return m_rows.value(id, nullptr);
}

void CMyCtrlTable::SetItemVisible(int id, bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    // An unknown id is ignored.
    if (CMyTableItem *row = Item(id))
        row->setVisible(visible);
}

void CMyCtrlTable::SetContentVisible(bool detail)
{
    CORVANE_ASSERT_GUI_THREAD();
    // as_const keeps the loop from detaching the shared container, which would copy it.
    for (CMyTableItem *row : std::as_const(m_rows))
        row->SetContentVisible(detail);
}

void CMyCtrlTable::Clear()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QList<CMyTableItem *> rows = m_rows.values();
    // Emptied first, so Item() finds none of these rows while they await deletion in the event
    // loop.
    m_rows.clear();
    for (CMyTableItem *row : rows) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Numbering starts again at 0, so an id kept from before the call may later name a different
    // row.
    m_nextId = 0;
}

QStringList CMyCtrlTable::MimeTypes() const
{
    CORVANE_ASSERT_GUI_THREAD();
    // The type Qt's own item models use for dragged items.
    return {QStringLiteral("application/x-qabstractitemmodeldatalist")};
}

void CMyCtrlTable::moveSplitter(QList<int> &sizes)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (sizes.size() < 2)
        return;
    // Works on the sender's list in place, so this overload must not go through AdjustedSizes,
    // which would take the 3 pixels off a second time.
    Adjust(sizes);
    emit splitterMoved(sizes);
}

void CMyCtrlTable::moveSplitter(int, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    QList<int> sizes = AdjustedSizes();
    emit splitterMoved(sizes);
}

bool CMyCtrlTable::remove(int id, bool &ok)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The result and ok tell whether the id passed this range check, not whether a row was found:
    // with ids 0 and 1 handed out, removing 1 twice gives true both times.
    if (id < 0 || id > m_nextId) {
        ok = false;
        return false;
    }
    if (CMyTableItem *row = m_rows.take(id)) {
        // The call may come from inside the row's own delete-button release: take the row out
        // now and let the event loop destroy it once that release has unwound.
        m_rowsLayout->removeWidget(row);
        row->hide();
        // Two directions: the first call stops the row's signals to the table, the second stops
        // the table's splitterMoved to the row, which lives on until the event loop deletes it.
        row->disconnect(this);
        disconnect(row);
        row->deleteLater();
    }
    ok = true;
    return true;
}

void CMyCtrlTable::showEvent(QShowEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QFrame::showEvent(event);
    // Rows added earlier took the header widths of that time, so each show sends the current ones
    // again.
    if (m_headerLabels.size() >= 2) {
        QList<int> sizes = AdjustedSizes();
        emit splitterMoved(sizes);
    }
}

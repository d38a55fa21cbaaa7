/*
 * Puts a search box into a tree's header and a filter model between the caller's model and the
 * view. An edit of the text runs searchActived, which sets the pattern through patternChanged and
 * then expands the top-level rows that are left. The view works on filter-model indexes
 * throughout, so a caller must map them to the source before using them on its own model.
 */
#include "widgets/MyFilterTreeView.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "widgets/MyFilterProxyModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>

CMyFilterTreeView::CMyFilterTreeView(QWidget *parent) : QTreeView(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_searchLine = new QLineEdit(this);
    m_searchButton = new QToolButton(this);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_searchLine);
    layout->addWidget(m_searchButton);
    // Installing the layout moves the box and the button, created as children of the view, into
    // the header.
    header()->setLayout(layout);
    m_searchButton->setToolTip(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Search the tree")));

    m_filterModel = new CMyFilterProxyModel(this);
    // The base call is needed: this class's own setModel would make the filter model its own
    // source.
    QTreeView::setModel(m_filterModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The search box's look is the skin's (the button's with the picture in place of %1).
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_searchButton->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/FilterTree_SearchButton"))
            .replace(QLatin1String("%1"),
                     context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("search"))));
    m_searchLine->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/FilterTree_SearchLine")));
    connect(m_searchLine, &QLineEdit::textChanged, this, &CMyFilterTreeView::searchActived);
}

void CMyFilterTreeView::setModel(QAbstractItemModel *model)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A pattern already typed stays in the filter model and applies to the new source.
    m_filterModel->setSourceModel(model);
}

void CMyFilterTreeView::patternChanged(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The whole text is taken literally: a typed "10.1" must not match "1091", and a typed
    // "(" or "[" must not turn into a broken expression that hides every row.
    m_filterModel->setFilterRegularExpression(QRegularExpression(
        QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
}

void CMyFilterTreeView::searchActived(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    patternChanged(text);
    // Counted after the filter has changed, so only the rows that passed are opened.
    const int rows = m_filterModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_filterModel->index(row, 0);
        if (!isExpanded(index))
            expand(index);
    }
}

void CMyFilterTreeView::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // buttons() holds all pressed buttons, so a right press while the left one is down equals
    // neither value and just goes to the base class.
    if (event->buttons() == Qt::RightButton) {
        QTreeView::mousePressEvent(event);
        // Read after the base call, which moves the current index to the pressed row.
        const QModelIndex current = currentIndex();
        if (current.isValid())
            emit rightClicked(current);
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            emit leftClicked(index, event);
    }
    QTreeView::mousePressEvent(event);
}

void CMyFilterTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Skipping the base class also means that a double click no longer expands or collapses the
    // row. The index emitted below is invalid when there is no current row.
    if (m_defaultDoubleClick) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    emit doubleClicked(currentIndex());
}

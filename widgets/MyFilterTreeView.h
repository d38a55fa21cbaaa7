#pragma once
// A tree view with a search line in its header: typing filters the device rows at once and
// opens the top-level rows. It always shows its own CMyFilterProxyModel in front of the
// caller's model and reports left and right clicks on rows. GUI thread only.
#include <QModelIndex>
#include <QTreeView>

class CMyFilterProxyModel;
class QLineEdit;
class QMouseEvent;
class QToolButton;

class CMyFilterTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CMyFilterTreeView(QWidget *parent = nullptr);

    // The model becomes the filter model's source; the view keeps showing the filter model.
    void setModel(QAbstractItemModel *model) override;
    // Off: a double click only emits doubleClicked(current index).
    void SetDefaultDoubleClick(bool on) { m_defaultDoubleClick = on; }

    CMyFilterProxyModel *FilterModel() const { return m_filterModel; }
    QLineEdit *SearchLine() const { return m_searchLine; }
    QToolButton *SearchButton() const { return m_searchButton; }

signals:
    // The row under the cursor at a left press (filter-model index), before the view handles it.
    void leftClicked(const QModelIndex &index, QMouseEvent *event);
    // The current row after a right press (filter-model index).
    void rightClicked(const QModelIndex &index);

public slots:
    // The typed text filters as a literal, case-insensitive text.
    void patternChanged(const QString &text);
    // Filters and expands every top-level row.
    void searchActived(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLineEdit *m_searchLine = nullptr;
    QToolButton *m_searchButton = nullptr;
    CMyFilterProxyModel *m_filterModel = nullptr;
    bool m_defaultDoubleClick = true;
};

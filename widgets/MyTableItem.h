#pragma once
// One row of the control table (CMyCtrlTable): a line of cells in a splitter that follows the
// table's header, or a detail panel (device model, IP, port, or a caller's widget); a click on
// a cell opens the detail panel, a click on the detail header goes back; the "X" button asks
// the table to delete the row. GUI thread only.
#include <QFrame>
#include <QList>
#include <QStringList>

class CMyHeaderLabel;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;

class CMyTableItem : public QFrame
{
    Q_OBJECT
public:
    explicit CMyTableItem(QWidget *parent = nullptr);
    // The caller's widget takes the place of the caption and value grid in the detail panel.
    CMyTableItem(QWidget *content, QWidget *parent);

    // Builds the caption and value grid of the detail panel.
    virtual void InitContent();
    // Replaces the cells by count empty ones that cannot be resized within the row.
    void CreateCells(int count);
    // The cells take the texts in order; the detail header shows texts[0] for a single text,
    // texts[1] otherwise. An empty list changes nothing.
    void SetTexts(const QStringList &texts);
    // Device model, IP, port.
    void SetInfoTexts(const QStringList &texts);
    // The cell texts, then the three value texts.
    QStringList GetTexts() const;
    void SetDeleteButtonVisible(bool visible);
    // Detail true: the detail panel replaces the cell line.
    void SetContentVisible(bool detail);
    bool IsContentVisible() const;

    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }
    QSplitter *CellSplitter() const { return m_cellSplitter; }
    const QList<CMyHeaderLabel *> &Cells() const { return m_cells; }
    QLabel *DetailHeader() const { return m_detailHeader; }
    QToolButton *DeleteButton() const { return m_deleteButton; }

signals:
    // The "X" button was released; a receiver that removed the row sets ok.
    void released(int id, bool &ok);

public slots:
    void setSizes(QList<int> &sizes);
    void deleteSelf();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildForm();

    QSplitter *m_cellSplitter = nullptr;
    QList<CMyHeaderLabel *> m_cells;
    QWidget *m_detailPanel = nullptr;
    QLabel *m_detailHeader = nullptr;
    QLabel *m_captions[3] = {};
    QLabel *m_values[3] = {};
    QWidget *m_content = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QToolButton *m_deleteButton = nullptr;
    int m_id = -1;
};

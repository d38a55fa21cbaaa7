#pragma once
// A collapsible panel: a title widget above a content widget; a left press or double click
// on the title shows or hides the content. The panel owns both widgets. GUI thread only.
#include <QWidget>

class QVBoxLayout;

class CElasticWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CElasticWnd(QWidget *parent = nullptr);
    ~CElasticWnd() override;

    // Replaces (and deletes) the previous title; isElasticTitle: the title is a CEladticTitle.
    void SetTitleWidget(QWidget *title, bool isElasticTitle);
    // Replaces (and deletes) the previous content; its visibility is left as it is.
    void SetContentWidget(QWidget *content);
    // Shows or hides the content and checks an elastic title; emits nothing.
    void SetExpanded(bool expand);
    // On: expanded for good; an elastic title is checked and no longer clickable.
    void SetAlwaysExpanded(bool on);
    // Not collapsible: the content shows even when the panel is collapsed.
    void SetCollapsible(bool collapsible) { m_alwaysShown = !collapsible; }
    void SetSpacing(int spacing);
    void SetMargin(int margin);

    bool IsExpanded() const { return m_expanded; }
    QWidget *TitleWidget() const { return m_title; }
    QWidget *ContentWidget() const { return m_content; }

signals:
    // The panel itself, whenever a title press leaves its content shown.
    void expanded(QWidget *panel);
    // After every left press or double click on the title.
    void sig_activeWidget();

public slots:
    // Shows the content for expand (or when always shown), hides it otherwise; emits
    // expanded(this) when shown. Returns whether the content is shown.
    bool isExpanding(bool expand);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_content = nullptr;
    bool m_expanded = false;
    bool m_alwaysShown = false;
    bool m_alwaysExpanded = false;
    bool m_elasticTitle = false;
};

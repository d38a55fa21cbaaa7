#pragma once
// An empty frame for a remote-configuration panel: a widget whose only content is a vertical
// layout without margins, into which a panel could place itself. The main window hosts the
// panel in CSubRemoteCfg instead, so no window of the client creates this one.
// GUI thread only.
#include <QWidget>

class QVBoxLayout;

class CRemoteCfg : public QWidget
{
    Q_OBJECT

public:
    explicit CRemoteCfg(QWidget *parent = nullptr);
    ~CRemoteCfg() override;

    QVBoxLayout *Layout() const { return m_pLayout; }

private:
    QVBoxLayout *m_pLayout = nullptr;
};

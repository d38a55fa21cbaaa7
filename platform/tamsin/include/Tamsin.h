#pragma once
// The CPU-usage widget of the status bar: "CPU: n%" of the whole machine, sampled from
// /proc/stat once a second while the widget is shown (the share of the time since the last
// sample that the processors were not idle; repainted only when the figure changes). GUI thread
// only.
#include <QString>
#include <functional>
#include <QTimer>
#include <QWidget>

class CTamsin : public QWidget
{
    Q_OBJECT
public:
    explicit CTamsin(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CTamsin() override;

    // Ends the sampling for good; the last figure stays shown.
    void StopGetInfo();
    bool IsSampling() const { return m_timer.isActive(); }

    // The file read in place of /proc/stat (tests); sampling starts again from it.
    void SetStatFile(const QString &path);
    void SetInterval(int ms);
    // Reads one sample now.
    void Sample();

    // Usage in percent (0..100) shown now; -1 before the second sample.
    int Usage() const { return m_usage; }
    QString Text() const;
    // Where the widget's texts come from, by key ("Tamsin.CPU"): the host's language table,
    // installed once by the host; without one the widget says "CPU".
    using TextSource = std::function<QString(const QString &key)>;
    static void SetTextSource(TextSource source);

    // Busy and total jiffies of the "cpu" line of a /proc/stat text; false when it has none.
    static bool ParseStat(const QByteArray &stat, quint64 *busy, quint64 *total);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_stopped = false;
    QTimer m_timer;
    QString m_statFile;
    bool m_hasSample = false;
    quint64 m_busy = 0;
    quint64 m_total = 0;
    int m_usage = -1;
};

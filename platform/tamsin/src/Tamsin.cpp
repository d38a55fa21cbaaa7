#include "Tamsin.h"

#include <QFile>
#include <QPainter>

namespace {
CTamsin::TextSource &TextSourceSlot()
{
    static CTamsin::TextSource source;
    return source;
}
} // namespace

void CTamsin::SetTextSource(TextSource source)
{
    TextSourceSlot() = std::move(source);
}

CTamsin::CTamsin(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_statFile(QStringLiteral("/proc/stat"))
{
    setObjectName(QStringLiteral("tamsin"));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CTamsin::Sample);
    Sample();
}

void CTamsin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_stopped && !m_timer.isActive()) {
        Sample();
        m_timer.start();
    }
}

void CTamsin::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nobody sees the figure: no reason to wake the program every second for it.
    m_timer.stop();
}

CTamsin::~CTamsin()
{
    StopGetInfo();
}

void CTamsin::StopGetInfo()
{
    m_stopped = true;
    m_timer.stop();
}

void CTamsin::SetStatFile(const QString &path)
{
    m_statFile = path;
    m_hasSample = false;
    m_usage = -1;
    update();
}

void CTamsin::SetInterval(int ms)
{
    m_timer.setInterval(ms);
}

QSize CTamsin::sizeHint() const
{
    return QSize(180, 25);
}

bool CTamsin::ParseStat(const QByteArray &stat, quint64 *busy, quint64 *total)
{
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice": guest time is
    // already counted in user and nice, idle and iowait are the idle part.
    for (const QByteArray &line : stat.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first() != "cpu")
            continue;
        quint64 values[8] = {};
        const int n = qMin(int(fields.size()) - 1, 8);
        if (n < 4)
            return false;
        for (int i = 0; i < n; ++i) {
            bool ok = false;
            values[i] = fields[i + 1].toULongLong(&ok);
            if (!ok)
                return false;
        }
        quint64 sum = 0;
        for (quint64 v : values)
            sum += v;
        const quint64 idle = values[3] + values[4];
        *total = sum;
        *busy = sum - idle;
        return true;
    }
    return false;
}

void CTamsin::Sample()
{
    QFile file(m_statFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // /proc files report no size: read until the end.
    const QByteArray text = file.readAll();
    quint64 busy = 0, total = 0;
    if (!ParseStat(text, &busy, &total))
        return;
    if (m_hasSample && total > m_total && busy >= m_busy) {
        const quint64 dTotal = total - m_total;
        const quint64 dBusy = qMin(busy - m_busy, dTotal);
        const int usage = int((dBusy * 100 + dTotal / 2) / dTotal);
        if (usage != m_usage) {
            m_usage = usage;
            update();
        }
    }
    m_hasSample = true;
    m_busy = busy;
    m_total = total;
}

QString CTamsin::Text() const
{
    const TextSource &source = TextSourceSlot();
    const QString label = source ? source(QStringLiteral("Tamsin.CPU")) : QStringLiteral("CPU");
    return m_usage < 0 ? QStringLiteral("%1: --").arg(label)
                       : QStringLiteral("%1: %2%").arg(label).arg(m_usage);
}

void CTamsin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    // A small meter on the left, the figure beside it.
    const int meterW = qMin(60, r.width() / 3);
    const QRect meter(r.left() + 6, r.center().y() - 4, meterW, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 64, 72));
    p.drawRoundedRect(meter, 3, 3);
    if (m_usage > 0) {
        const QColor fill = m_usage >= 90   ? QColor(230, 80, 70)
                            : m_usage >= 70 ? QColor(235, 180, 60)
                                            : QColor(80, 190, 120);
        p.setBrush(fill);
        p.drawRoundedRect(QRect(meter.left(), meter.top(), qMax(4, meter.width() * m_usage / 100),
                                meter.height()),
                          3, 3);
    }
    p.setPen(QColor(210, 214, 222));
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRect(meter.right() + 8, r.top(), r.right() - meter.right() - 8, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, Text());
}

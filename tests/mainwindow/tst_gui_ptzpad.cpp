// The round direction pad: its point table, and which of its nine buttons a real mouse press
// reaches (each button is the whole pad cut to its wedge by a mask).
#include "PtzFixture.h"

#include "mainwindow/PTZButtons.h"
#include "widgets/PushButton.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

class TestPtzPad : public QObject
{
    Q_OBJECT
    PtzFixture f;

    // The code of the pad button that a press at point reaches through the window; -1 none.
    static int PressedCode(CPTZButtons &pad, QPoint point)
    {
        QList<CPushButton *> buttons = pad.findChildren<CPushButton *>();
        int code = -1;
        QList<QMetaObject::Connection> links;
        for (CPushButton *button : buttons)
            links << QObject::connect(button, &CPushButton::sig_btnClick,
                                      [&code](int c, int phase) {
                                          if (phase == 0)
                                              code = c;
                                      });
        QWindow *window = pad.window()->windowHandle();
        const QPoint at = pad.mapTo(pad.window(), point);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        for (const auto &link : links)
            QObject::disconnect(link);
        return code;
    }

    static void GiveCodes(CPTZButtons &pad)
    {
        // As the PTZ panel numbers them.
        pad.m_pBtnUp->SetCommand(0);
        pad.m_pBtnDown->SetCommand(1);
        pad.m_pBtnLeft->SetCommand(2);
        pad.m_pBtnRight->SetCommand(3);
        pad.m_pBtnUpLeft->SetCommand(32);
        pad.m_pBtnUpRight->SetCommand(33);
        pad.m_pBtnDownLeft->SetCommand(34);
        pad.m_pBtnDownRight->SetCommand(35);
        pad.m_pBtnCentre->SetCommand(40);
    }

    void checkPresses(const char *skinNote)
    {
        CPTZButtons pad;
        GiveCodes(pad);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        const int outer = 62;
        const int inner = 25;
        const double middle = (outer + inner) / 2.0;
        const struct
        {
            int angle;
            int code;
        } wedges[] = {{0, 0},   {45, 33},  {90, 3},  {135, 35},
                      {180, 1}, {225, 34}, {270, 2}, {315, 32}};
        for (const auto &wedge : wedges) {
            const double a = wedge.angle * M_PI / 180.0;
            const QPoint at(qRound(outer + middle * std::sin(a)),
                            qRound(outer - middle * std::cos(a)));
            QVERIFY2(PressedCode(pad, at) == wedge.code,
                     qPrintable(
                         QStringLiteral("%1: wedge at %2 degrees").arg(skinNote).arg(wedge.angle)));
        }
        QCOMPARE(PressedCode(pad, QPoint(outer, outer)), 40);
        // Outside the ring: the corners of the pad belong to no button.
        for (QPoint corner : {QPoint(1, 1), QPoint(pad.width() - 2, 1), QPoint(1, pad.height() - 2),
                              QPoint(pad.width() - 2, pad.height() - 2)})
            QCOMPARE(PressedCode(pad, corner), -1);
    }

private slots:
    void cleanup() { f.tearDown(); }

    void pointTable()
    {
        QVERIFY(f.setUp());
        QPoint points[16];
        CPTZButtons::CalcCirclePoints(62, 8, points);
        const QPoint expected[16] = {
            {62, 0},   {86, 5},   {106, 18}, {119, 38}, {124, 62}, {86, 119}, {106, 106}, {119, 86},
            {62, 124}, {38, 119}, {18, 106}, {5, 86},   {0, 62},   {38, 5},   {18, 18},   {5, 38}};
        for (int i = 0; i < 16; ++i)
            QCOMPARE(points[i], expected[i]);
        // The circle is centred on the outer radius whatever radius it has.
        CPTZButtons::CalcCirclePoints(25, 8, points);
        QCOMPARE(points[0], QPoint(62, 37));
        QCOMPARE(points[4], QPoint(87, 62));
    }

    void pressesReachTheirWedge()
    {
        QVERIFY(f.setUp());
        checkPresses("skin");
    }

    // A skin without the radius keys reads them as 0; the pad keeps its own geometry instead of
    // becoming a pad of radius 0 that no press reaches.
    void missingRadiusKeysKeepDefaults()
    {
        QVERIFY(f.setUp([](QByteArray conf) {
            conf.replace("outRadious=62", "");
            conf.replace("inRadious=25", "");
            return conf;
        }));
        QCOMPARE(CGlobalContext::GetInstance()->GetPtzOutRadius(), 0);
        checkPresses("skin without radii");
    }

    void centreToggles()
    {
        QVERIFY(f.setUp());
        CPTZButtons pad;
        GiveCodes(pad);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        QSignalSpy spy(pad.m_pBtnCentre, &CPushButton::sig_btnClick);
        PressedCode(pad, QPoint(62, 62));
        PressedCode(pad, QPoint(62, 62));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0), (QList<QVariant>{40, 0}));
        QCOMPARE(spy.at(1), (QList<QVariant>{40, 1}));
        QVERIFY(!pad.m_pBtnCentre->isChecked());
    }
};

QTEST_MAIN(TestPtzPad)
#include "tst_gui_ptzpad.moc"

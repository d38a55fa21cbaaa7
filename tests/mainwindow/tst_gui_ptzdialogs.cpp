// The two PTZ settings dialogs: presets added, updated and deleted, cruise points of the
// factory that allows deleting only the last one, replies for another cruise or window, and
// openings that find everything cached.
#include "PromptRecorder.h"
#include "PtzFixture.h"
#include "ShippedStyleSheet.h"

#include "controllers/ConfigureHandle.h"
#include "mainwindow/PtzFuncSetWidgetEx.h"
#include "app/messages/ConfigureMessages.h"
#include "mainwindow/PtzFunctionSetWidget.h"

#include "ui_PtzFunctionSetWidget.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the two PTZ settings dialogs through their widgets and checks both what they post and
// what they show. A test caches presets or cruises for a camera, opens a dialog on it with Init,
// clicks, and reads the posted request from the fixture's recorder. The request then goes back to
// the dialog through HandlePtzReply together with a made-up reply, and the tables and combo are
// compared as lists of strings. Caching has to come before Init, because opening fills the dialog
// from the cache and posts a read for what is absent.
QStringList Column(const QTableWidget *table, int column)
{
    QStringList texts;
    // A cell without an item yields an empty string, so the list has one entry per row and row
    // counts are compared along with the texts.
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

QStringList Items(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Sends the click to the viewport, because visualItemRect gives viewport coordinates, not those of
// the table widget. The cell must hold an item, as its rectangle is looked up through it.
void ClickCell(QTableWidget *table, int row, int column)
{
    const QRect cell = table->visualItemRect(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

// Qt Test runs all test functions on one object, so members outlive a single test. Each test
// therefore calls f.setUp() itself, and a test that needs a camera registers its own.
class TestPtzDialogs : public QObject
{
    Q_OBJECT
    PtzFixture f;
    // Id of the camera registered by the last LiveCamera call. Helpers that read it, such as
    // MakeRequest, need that call first.
    long m_camera = 0;
    // Differs from kChannel, so a request that swaps window and channel fails the comparisons.
    static constexpr int kWindow = 3;
    static constexpr int kChannel = 1;

    // Registers an online device of the given factory and makes it live in kWindow. The live state
    // matters: once the window is idle, the dialog's buttons post nothing, as buttonsNeedLiveVideo
    // checks.
    long LiveCamera(int fac)
    {
        m_camera = f.store->AddOnline("Dome", fac, 7);
        PtzFixture::SetLive(kWindow, m_camera, kChannel);
        return m_camera;
    }

    // The dialog of factory 2, opened on a channel whose presets 1 and 2 and cruise 1
    // (presets 2, 1, 2) are cached.
    std::unique_ptr<CPtzFunctionSetWidget> OpenPresetTour()
    {
        LiveCamera(2);
        PtzFixture::CachePresets(m_camera, kChannel,
                                 {PtzFixture::Point(1, "Gate"), PtzFixture::Point(2)});
        // Preset 2 is visited twice, which lets the delete tests tell removal of one visit from
        // removal of every visit.
        PtzFixture::CacheCruise(m_camera, kChannel, 1,
                                {PtzFixture::Point(2), PtzFixture::Point(1), PtzFixture::Point(2)});
        auto dialog = std::make_unique<CPtzFunctionSetWidget>();
        dialog->SetConfigure(CConfigureHandle::GetInstance());
        dialog->Init(kWindow, int(m_camera), kChannel);
        // Child widgets report isVisible() as false until their window is shown, so the section
        // checks depend on this call.
        dialog->show();
        return dialog;
    }

    // Caches cruise 1 with the given number of points before opening. Presets count up from 10 and
    // indexes from 0: three points give presets 10, 11 and 12 with indexes 0, 1 and 2, so preset
    // and index can't be confused in a request.
    std::unique_ptr<CPtzFuncSetWidgetEx> OpenEx(int fac, int points)
    {
        LiveCamera(fac);
        QList<PTZ_PRESET_POINT> cruise;
        for (int i = 0; i < points; ++i)
            cruise << PtzFixture::Point(10 + i, "", i, 3, 4);
        PtzFixture::CacheCruise(m_camera, kChannel, 1, cruise);
        auto dialog = std::make_unique<CPtzFuncSetWidgetEx>();
        dialog->SetConfigure(CConfigureHandle::GetInstance());
        dialog->Init(kWindow, int(m_camera), kChannel);
        dialog->show();
        return dialog;
    }

    // The one request posted since the last Clear, answered with success.
    MODEL_MESSAGE_HEAD TakeRequest(int command)
    {
        // Filters by command, but the Clear below drops posts of every command, so a stray one of
        // another kind goes unnoticed here. Passing the reply to the dialog is left to the caller.
        const QList<MODEL_MESSAGE_HEAD> posted = f.gui->Posted(command);
        f.gui->Clear();
        // No post, or more than one, gives a default-constructed head, so a request sent twice
        // isn't taken for a single one.
        return posted.size() == 1 ? posted.first() : MODEL_MESSAGE_HEAD{};
    }

private slots:
    // Runs after each test function and each data row, also after a failed check. The dialogs are
    // locals of the test, so they are destroyed before the fixture is torn down.
    void cleanup() { f.tearDown(); }

    // An empty name field sends the number as the name; the reply shows it in the table.
    void presetAddedWithNumberAsName()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        ui->m_spinPoint->setValue(7);
        QTest::mouseClick(ui->m_btnAddPoint, Qt::LeftButton);
        const MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_ADD_POINT);
        QCOMPARE(request.command, int(CMD_PTZ_ADD_POINT));
        const PtzAddPointRequest add = PtzAddPointRequest::Decode(request);
        QCOMPARE(add.target.channel, kChannel);
        QCOMPARE(add.target.deviceId, int(m_camera));
        QCOMPARE(add.target.window, kWindow);
        QCOMPARE(add.preset, 7);
        // Speed and stay time are what the opened dialog offers, since the test changes only the
        // number.
        QCOMPARE(add.speed, 5);
        QCOMPARE(add.stayTime, 10);
        QCOMPARE(add.name, QByteArray("7"));
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QCOMPARE(Column(ui->m_tablePoint, 0), (QStringList{"1", "2", "7"}));
        // Preset 2 was cached without a name and shows its number, just as the new preset 7 does.
        QCOMPARE(Column(ui->m_tablePoint, 1), (QStringList{"Gate", "2", "7"}));
        QCOMPARE(Items(ui->m_cmbPointNum), (QStringList{"1", "2", "7"}));
    }

    // Adding a number that is already in the table rewrites its row instead of appending one, so
    // table and combo keep two entries.
    void presetUpdatedInPlace()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        ClickCell(ui->m_tablePoint, 0, 0); // takes number 1 and its name
        QCOMPARE(ui->m_editName->text(), QStringLiteral("Gate"));
        // The click has filled the field with "Gate"; without clearing it, the typed text would be
        // joined to the old name.
        ui->m_editName->clear();
        QTest::keyClicks(ui->m_editName, "North gate");
        ui->m_spinTime->setValue(30);
        QTest::mouseClick(ui->m_btnAddPoint, Qt::LeftButton);
        const MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_ADD_POINT);
        QCOMPARE(PtzAddPointRequest::Decode(request).preset, 1);
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QCOMPARE(Column(ui->m_tablePoint, 1), (QStringList{"North gate", "2"}));
        // Only the row of preset 1 takes the new time of 30; the other keeps its 10.
        QCOMPARE(Column(ui->m_tablePoint, 2), (QStringList{"30", "10"}));
        QCOMPARE(Items(ui->m_cmbPointNum), (QStringList{"1", "2"}));
    }

    // Deleting preset 2 takes it out of the preset table, the combo and the cruise, every visit.
    void presetDeletedEverywhere()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        QCOMPARE(Column(ui->m_tableTrace, 0), (QStringList{"2", "1", "2"}));
        // The number field picks the preset to delete; the test clicks no table row.
        ui->m_spinPoint->setValue(2);
        QTest::mouseClick(ui->m_btnDelPoint, Qt::LeftButton);
        const MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_DEL_POINT);
        QCOMPARE(PtzDelPointRequest::Decode(request).preset, 2);
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QCOMPARE(Column(ui->m_tablePoint, 0), QStringList{"1"});
        QCOMPARE(Items(ui->m_cmbPointNum), QStringList{"1"});
        // The cruise started as 2, 1, 2 and loses both visits of preset 2 from the single reply.
        QCOMPARE(Column(ui->m_tableTrace, 0), QStringList{"1"});
    }

    // Preset numbers are one byte on the device; names are cut to the device's 31 bytes at a
    // whole character.
    void presetNumberAndNameLimits()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        QCOMPARE(ui->m_spinPoint->maximum(), 255);
        QCOMPARE(ui->m_spinPoint->minimum(), 1);
        // This dialog is neither initialised nor shown, so its limits have to be in place before
        // Init.
        CPtzFuncSetWidgetEx ex;
        ex.SetConfigure(CConfigureHandle::GetInstance());
        QCOMPARE(ex.Form().m_spinPoint->maximum(), 255);
        QCOMPARE(ex.Form().m_spinPoint2->maximum(), 255);

        ui->m_spinPoint->setValue(9);
        ui->m_editName->setFocus();
        ui->m_editName->insert(QString(40, QChar(0x00E9))); // pasted; two UTF-8 bytes each
        // The field stops at 31 characters, which here are 62 bytes, so the byte limit has to be
        // applied separately when the request is built.
        QCOMPARE(ui->m_editName->text().size(), 31);
        QTest::mouseClick(ui->m_btnAddPoint, Qt::LeftButton);
        const MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_ADD_POINT);
        const QByteArray name = PtzAddPointRequest::Decode(request).name;
        // Fifteen two-byte characters make 30 bytes and a sixteenth would need 32, so the name
        // ends at 30 rather than splitting a character at byte 31.
        QCOMPARE(name.size(), 30);
        QCOMPARE(QString::fromUtf8(name), QString(15, QChar(0x00E9)));
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        // After the reply the table shows the shortened name that was sent, not the 31 characters
        // in the field.
        QCOMPARE(Column(ui->m_tablePoint, 1).last(), QString(15, QChar(0x00E9)));
    }

    // Adds a cruise point from the preset combo, then deletes by preset. The delete request
    // carries the preset number, and its reply removes each visit of that preset, not just the
    // selected row.
    void cruisePointsOfPresetTour()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        // Entry 0 of the combo is preset 1, named "Gate".
        ui->m_cmbPointNum->setCurrentIndex(0);
        QTest::mouseClick(ui->m_btnAddPoint_2, Qt::LeftButton);
        MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_ADD_TRACE_POINT);
        const PtzAddTracePointRequest add = PtzAddTracePointRequest::Decode(request);
        QCOMPARE(add.cruise, 1);
        QCOMPARE(add.preset, 1);
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QCOMPARE(Column(ui->m_tableTrace, 1), (QStringList{"2", "Gate", "2", "Gate"}));

        ui->m_tableTrace->setCurrentCell(0, 0);
        QTest::mouseClick(ui->m_btnDelPoint_2, Qt::LeftButton);
        request = TakeRequest(CMD_PTZ_DEL_TRACE_POINT);
        QCOMPARE(PtzDelTracePointRequest::Decode(request).preset, 2);
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        // The cruise was 2, 1, 2, 1 and row 0 was selected; row 2 held preset 2 as well and goes
        // with it.
        QCOMPARE(Column(ui->m_tableTrace, 0), (QStringList{"1", "1"}));
    }

    // Factory 6 lets only the last point of a cruise be deleted.
    void lastPointRule()
    {
        QVERIFY(f.setUp());
        PromptRecorder prompts(1);
        auto dialog = OpenEx(6, 3);
        QTableWidget *table = dialog->Form().m_tableTrace;
        QCOMPARE(Column(table, 3), (QStringList{"0", "1", "2"}));
        // Row 1 of three is not the last point: the click must raise the prompt and post nothing.
        ClickCell(table, 1, 0);
        QTest::mouseClick(dialog->Form().m_btnDelPoint_2, Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, QStringLiteral("Only the last point can be deleted!"));
        QCOMPARE(f.gui->Posted().size(), 0);

        ClickCell(table, 2, 0);
        QTest::mouseClick(dialog->Form().m_btnDelPoint_2, Qt::LeftButton);
        const MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_DEL_TRACE_POINT);
        const PtzDelTracePointRequest del = PtzDelTracePointRequest::Decode(request);
        QCOMPARE(del.index, 2);
        // The third point was cached as preset 10 + 2, so index 2 and preset 12 both name the last
        // row.
        QCOMPARE(del.preset, 12);
        dialog->HandlePtzReply(request, PtzFixture::ReplyTo(request));
        QCOMPARE(Column(table, 3), (QStringList{"0", "1"}));
        // The selection moves to the new last point, which is the next one the rule allows to be
        // deleted.
        QCOMPARE(dialog->SelectedPointIndex(), 1);
        // Still the one prompt from the refused click, so the permitted deletion raised none.
        QCOMPARE(prompts.count(), 1);
    }

    // A new point's index is the row count, also where the table is not shown.
    void newPointIndex_data()
    {
        QTest::addColumn<int>("fac");
        QTest::addColumn<bool>("tableShown");
        QTest::addColumn<int>("index");
        QTest::newRow("factory 4") << 4 << true << 2;
        // Two points are cached for this factory too, yet the expected index is 0 because the
        // hidden table has no rows to count.
        QTest::newRow("factory 3") << 3 << false << 0;
    }
    void newPointIndex()
    {
        QFETCH(int, fac);
        QFETCH(bool, tableShown);
        QFETCH(int, index);
        QVERIFY(f.setUp());
        auto dialog = OpenEx(fac, 2);
        QCOMPARE(dialog->Form().m_tableTrace->isVisible(), tableShown);
        QCOMPARE(dialog->Form().m_editSpeed->isVisible(), tableShown);
        QVERIFY(!dialog->Form().m_editName_2->isVisible());
        dialog->Form().m_spinPoint2->setValue(9);
        QTest::mouseClick(dialog->Form().m_btnAddPoint_2, Qt::LeftButton);
        const MODEL_MESSAGE_HEAD request = TakeRequest(CMD_PTZ_ADD_TRACE_POINT);
        const PtzAddTracePointRequest add = PtzAddTracePointRequest::Decode(request);
        QCOMPARE(add.cruise, 1);
        QCOMPARE(add.preset, 9);
        // Stay time and speed are not set by the test, so these are the values the dialog sends
        // untouched.
        QCOMPARE(add.stayTime, 1);
        QCOMPARE(add.speed, 1);
        QCOMPARE(add.index, index);
    }

    // Each row spoils one property of a reply that would otherwise fit the open dialogs, so a
    // failing row names the check that let it through.
    void foreignRepliesIgnored_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another cruise") << "cruise";
        QTest::newRow("another window") << "window";
        QTest::newRow("another channel") << "channel";
        QTest::newRow("failed") << "result";
    }
    void foreignRepliesIgnored()
    {
        QFETCH(QString, change);
        QVERIFY(f.setUp());
        auto ex = OpenEx(4, 2);
        auto tour = std::make_unique<CPtzFunctionSetWidget>();
        tour->SetConfigure(CConfigureHandle::GetInstance());
        // Caches the very preset the reply adds, so the tour dialog can't be ignoring the reply
        // merely because the preset is unknown to it.
        PtzFixture::CachePresets(m_camera, kChannel, {PtzFixture::Point(12)});
        tour->Init(kWindow, int(m_camera), kChannel);
        PtzAddTracePointRequest added = MakeRequest();
        int result = 0;
        if (change == "cruise")
            added.cruise = 2;
        else if (change == "window")
            added.target.window = kWindow + 1;
        else if (change == "channel")
            added.target.channel = kChannel + 1;
        else
            result = -1;
        const MODEL_MESSAGE_HEAD request = added.Encode();
        ex->HandlePtzReply(request, PtzFixture::ReplyTo(request, result));
        tour->HandlePtzReply(request, PtzFixture::ReplyTo(request, result));
        QCOMPARE(ex->Form().m_tableTrace->rowCount(), 2);
        // The cached cruise uses presets 10 and 11 while the only cached preset is 12; the tour
        // table is expected to have no rows, so one row would mean the reply was accepted.
        QCOMPARE(tour->Form()->m_tableTrace->rowCount(), 0);
    }

    void openingWithCachedDataPostsNothing()
    {
        QVERIFY(f.setUp());
        LiveCamera(6);
        // An empty list still counts as cached. Known to be empty and not yet read are different
        // states, and only the second makes a dialog post.
        PtzFixture::CachePresets(m_camera, kChannel, {});
        PtzFixture::CacheNoCruises(m_camera, kChannel);
        CPtzFunctionSetWidget tour;
        tour.SetConfigure(CConfigureHandle::GetInstance());
        CPtzFuncSetWidgetEx ex;
        ex.SetConfigure(CConfigureHandle::GetInstance());
        tour.Init(kWindow, int(m_camera), kChannel);
        ex.Init(kWindow, int(m_camera), kChannel);
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    // With nothing cached, the tour dialog asks for presets and then the cruise, while the other
    // dialog asks for the cruise alone.
    void openingReadsWhatIsNotCached()
    {
        QVERIFY(f.setUp());
        LiveCamera(6);
        CPtzFunctionSetWidget tour;
        tour.SetConfigure(CConfigureHandle::GetInstance());
        tour.Init(kWindow, int(m_camera), kChannel);
        QList<MODEL_MESSAGE_HEAD> posted = f.gui->Posted();
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted.at(0).command, int(CMD_PTZ_GET_PRESETS));
        QCOMPARE(posted.at(1).command, int(CMD_PTZ_GET_CRUISE));
        // The cruise request is parked under the window number.
        QCOMPARE(posted.at(1).parkedKey, kWindow);
        // Leaves only the second dialog's posts to count. The first requests were never answered,
        // so the cruise is still not cached and is asked for again.
        f.gui->Clear();
        CPtzFuncSetWidgetEx ex;
        ex.SetConfigure(CConfigureHandle::GetInstance());
        ex.Init(kWindow, int(m_camera), kChannel);
        posted = f.gui->Posted();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.at(0).command, int(CMD_PTZ_GET_CRUISE));
    }

    void cruiseNumberChangeRefillsFromCache()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenEx(4, 2);
        // Cached after the dialog has opened, so the table can be right only if the number change
        // reads the cache at that moment.
        PtzFixture::CacheCruise(m_camera, kChannel, 2, {PtzFixture::Point(30)});
        dialog->Form().m_spinTrace->setValue(2);
        QCOMPARE(Column(dialog->Form().m_tableTrace, 0), QStringList{"30"});
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    void buttonsNeedLiveVideo()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        // The dialog opened while the window was live, so the buttons have to check the state at
        // the click and not rely on what held at opening.
        PtzFixture::SetIdle(kWindow);
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(ui->m_btnAddPoint),
                                   static_cast<QAbstractButton *>(ui->m_btnDelPoint),
                                   static_cast<QAbstractButton *>(ui->m_btnClear),
                                   static_cast<QAbstractButton *>(ui->m_btnAddPoint_2)})
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    // Without presets the cruise's preset list is empty: adding sends nothing rather than
    // preset 0.
    void cruisePointNeedsPreset()
    {
        QVERIFY(f.setUp());
        LiveCamera(2);
        PtzFixture::CachePresets(m_camera, kChannel, {});
        // With presets and cruises both cached as empty, opening posts nothing, and the zero count
        // at the end speaks for the click alone.
        PtzFixture::CacheNoCruises(m_camera, kChannel);
        CPtzFunctionSetWidget dialog;
        dialog.SetConfigure(CConfigureHandle::GetInstance());
        dialog.Init(kWindow, int(m_camera), kChannel);
        dialog.show();
        dialog.slot_OnBtnTour();
        // An empty combo has an empty current text, which converts to the number 0; that is how
        // preset 0 could reach a request.
        QCOMPARE(dialog.Form()->m_cmbPointNum->count(), 0);
        QTest::mouseClick(dialog.Form()->m_btnAddPoint_2, Qt::LeftButton);
        QCOMPARE(f.gui->Posted().size(), 0);
    }

    void scanAndPatternCodes()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        // The spy has to exist before the clicks, as it records only signals emitted after it is
        // connected.
        QSignalSpy spy(dialog.get(), &CPtzFunctionSetWidget::sig_btnClicked);
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(ui->m_btnSetLeft),
                                   static_cast<QAbstractButton *>(ui->m_btnSetRignt),
                                   static_cast<QAbstractButton *>(ui->m_btnStartSet),
                                   static_cast<QAbstractButton *>(ui->m_btnStopSet)})
            QTest::mouseClick(b, Qt::LeftButton);
        // Exactly one signal for each click; the codes below follow the click order.
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(0).at(0).toInt(), 42);
        QCOMPARE(spy.at(1).at(0).toInt(), 43);
        QCOMPARE(spy.at(2).at(0).toInt(), 46);
        QCOMPARE(spy.at(3).at(0).toInt(), 47);
    }

    // The preset section is open at first; clicking the tour label swaps it for the cruise
    // section, and the preset label brings it back.
    void accordionSwitchesSections()
    {
        QVERIFY(f.setUp());
        auto dialog = OpenPresetTour();
        Ui::PtzFunctionSetWidget *ui = dialog->Form();
        QVERIFY(ui->m_widgetPreset->isVisible());
        QVERIFY(!ui->m_widgetTrace->isVisible());
        QTest::mouseClick(ui->m_lbTour, Qt::LeftButton);
        QVERIFY(!ui->m_widgetPreset->isVisible());
        QVERIFY(ui->m_widgetTrace->isVisible());
        QTest::mouseClick(ui->m_lbPreset, Qt::LeftButton);
        QVERIFY(ui->m_widgetPreset->isVisible());
    }

    // Under the shipped skin, which writes light text and darkens the cell under the pointer, the
    // text of a point table stays readable in that cell and in the selected row.
    void pointTextReadable_data()
    {
        QTest::addColumn<bool>("ex");
        QTest::addColumn<bool>("select");
        QTest::newRow("preset table, pointer on a cell") << false << false;
        QTest::newRow("preset table, selected row") << false << true;
        QTest::newRow("cruise table, pointer on a cell") << true << false;
    }
    void pointTextReadable()
    {
        QFETCH(bool, ex);
        QFETCH(bool, select);
        // Declared before the dialog, so it is destroyed after it and the style stays in force for
        // the dialog's whole life.
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QVERIFY(f.setUp());
        // Holds either dialog type through the common base. Moving the pointer hands over
        // ownership without moving the widget, so the table pointer taken beforehand stays valid.
        std::unique_ptr<QWidget> dialog;
        QTableWidget *table = nullptr;
        if (ex) {
            auto opened = OpenEx(6, 3);
            table = opened->Form().m_tableTrace;
            dialog = std::move(opened);
        } else {
            auto opened = OpenPresetTour();
            table = opened->Form()->m_tablePoint;
            dialog = std::move(opened);
        }
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Guards the lookup of item (0, 0) below.
        QVERIFY(table->rowCount() > 0);
        const QRect cell = table->visualItemRect(table->item(0, 0));
        if (select) {
            ClickCell(table, 0, 0);
            // The click leaves the pointer on the cell, where the hover colour would apply. Moving
            // it to just above the viewport's bottom edge lets the selected row be measured on its
            // own.
            QTest::mouseMove(table->viewport(),
                             QPoint(cell.center().x(), table->viewport()->height() - 3));
        } else {
            QTest::mouseMove(table->viewport(), cell.center());
        }
        QTest::qWait(
            50); // the view takes hover and selection from the events that follow the move; nothing it shows says when
        const QImage shot = table->viewport()->grab().toImage();
        // A point two pixels in from the cell's corner is taken as background, clear of the border
        // and the text.
        const int ground = qGray(shot.pixel(cell.left() + 2, cell.top() + 2));
        int contrast = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                contrast = qMax(contrast, qAbs(qGray(shot.pixel(x, y)) - ground));
        QVERIFY2(
            contrast >= 100,
            qPrintable(QStringLiteral("text contrast %1 on grey %2").arg(contrast).arg(ground)));
    }

private:
    // An added-point reply of cruise 1 for the dialogs' channel and window.
    PtzAddTracePointRequest MakeRequest() const
    {
        PtzAddTracePointRequest request;
        request.target.channel = kChannel;
        request.target.deviceId = int(m_camera);
        request.target.window = kWindow;
        request.cruise = 1;
        request.preset = 12;
        // Index 2 is the next one after the two points that OpenEx caches for
        // foreignRepliesIgnored, so an accepted reply would show up as a third row.
        request.index = 2;
        return request;
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestPtzDialogs)
#include "tst_gui_ptzdialogs.moc"

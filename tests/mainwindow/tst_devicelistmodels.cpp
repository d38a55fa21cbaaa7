// The device list models and their filter proxy on a real data store: structure, kind letters,
// list-mode masks, removals, filter patterns and drag data, each model watched by
// QAbstractItemModelTester while it changes.
#include "DeviceTreeFixture.h"
#include "controllers/ConfigureHandle.h"

#include "mainwindow/MyDeviceFilterModel.h"
#include "mainwindow/MyDeviceListModeModel.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/Tree_Item_Node.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

namespace {
// "text{child,child}" of every row below parent.
QString Dump(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    // Walks the rows of column 0 depth first, and the call for a row's children supplies the text
    // between its braces. A row without children gets no braces, and a model without rows gives an
    // empty string, which is what two rows of filterPatterns expect.
    QStringList rows;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        QString row = index.data().toString();
        if (model.rowCount(index) > 0)
            row += QLatin1Char('{') + Dump(model, index) + QLatin1Char('}');
        rows << row;
    }
    return rows.join(QLatin1Char(','));
}

// The role-42 letters, in the same shape.
QString Letters(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    // The letters are joined without separators, so R(R(E(CCCC))) reads as one group in another, a
    // device of letter E in the inner one and four channels below it.
    QString out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out += index.data(kTreeFilterRole).toString();
        if (model.rowCount(index) > 0)
            out += QLatin1Char('(') + Letters(model, index) + QLatin1Char(')');
    }
    return out;
}
} // namespace

// The fixture is a member, but init and cleanup set it up and tear it down around each data row,
// so no row sees another's groups and devices.
class TestDeviceListModels : public QObject
{
    Q_OBJECT

    DeviceTreeFixture f;

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        // Both instances outlive a single test function unless they are released here. They go
        // before the fixture is torn down, so that neither is left holding rows of a store that
        // has been taken away.
        CMyDeviceFilterModel::ReleaseInstance();
        CMyDeviceListModel::ReleaseInstance();
        f.tearDown();
    }

    void structureAndLetters_data()
    {
        QTest::addColumn<int>("devType");
        QTest::addColumn<QString>("letters");
        // The device type decides just one letter: type 0 gives E and type 4 gives D, while the
        // groups above and the channels below keep R and C.
        QTest::newRow("recorder") << 0 << "R(R(E(CCCC)))";
        QTest::newRow("decoder") << 4 << "R(R(D(CCCC)))";
    }
    void structureAndLetters()
    {
        QFETCH(int, devType);
        // Group and device are stored before the model is constructed, so this test covers the
        // model's first load and not its update slots.
        const int sub = f.AddGroup(f.Root(), "Yard");
        const long rec = f.AddDevice(sub, "Gate", devType);
        // The second name is empty and there is no fourth. Both channels are expected under the
        // default text with a number counted from one, Channel2 and Channel4.
        DeviceTreeFixture::SetNames(rec, {"Door", "", "Lane"});
        CMyDeviceListModel model;
        // The tester checks the model on attachment and again on every change signal, and reports
        // a violation as a test failure. It is declared after the model, so it is destroyed first.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(Dump(model), QStringLiteral("root{Yard{Gate{Door,Channel2,Lane,Channel4}}}"));
        QTEST(Letters(model), "letters");
        // Read from the inside out: the root row, then Yard, then Gate, each being row 0 of its
        // parent.
        const QModelIndex gate = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
        const Tree_Item_Node *device = TreeNodeOf(gate);
        QVERIFY(device);
        QCOMPARE(device->kind, int(TREE_NODE_DEVICE));
        QCOMPARE(device->id, int(rec));
        // Names can be edited in this model but rows cannot be dragged. The list-mode model below
        // does allow drags.
        QVERIFY(model.flags(gate) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(gate) & Qt::ItemIsDragEnabled));
        // A channel node carries the id of its device, and its own number counts from zero: the
        // row shown as Lane is channel 2.
        const Tree_Item_Node *channel = TreeNodeOf(model.index(2, 0, gate));
        QCOMPARE(channel->kind, int(TREE_NODE_CHANNEL));
        QCOMPARE(channel->id, int(rec));
        QCOMPARE(channel->channel, 2);
        // Copies of one QIcon share a cache key, so equal keys show that it is the same icon
        // without comparing pixels.
        QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                 DeviceTreeFixture::Icon(0, 0));
    }

    void listModeMasks_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("rows");
        QTest::newRow("decoders") << 2 << "root{Dec}";
        QTest::newRow("encoders") << 1 << "root{Enc}";
        // The mask is a sum of bits: 5 is 1 for encoders plus 4 for channels. The alarm input
        // appears only in the row with 15, which adds 8. The root row stays with each of these
        // masks.
        QTest::newRow("encoders with channels") << 5 << "root{Enc{Channel1,Channel2}}";
        QTest::newRow("everything")
            << 15 << "root{Enc{Channel1,Channel2,Alarm1},Dec{Channel1,Channel2}}";
    }
    void listModeMasks()
    {
        QFETCH(int, mask);
        // The last two arguments give Enc two channels and one alarm input. Dec gets two channels
        // and no alarm input, so an alarm row can come from Enc alone.
        const long enc = f.AddDevice(f.Root(), "Enc", 0, 0, 2, 1);
        f.AddDevice(f.Root(), "Dec", 4, 0, 2);
        CMyDeviceListModeModel model(static_cast<ListMode>(mask));
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTEST(Dump(model), "rows");
        // Of the four masks, only 15 produces an alarm row to look at.
        if (mask == 15) {
            const QModelIndex device = model.index(0, 0, model.index(0, 0));
            QVERIFY(model.flags(device) & Qt::ItemIsDragEnabled);
            const Tree_Item_Node *video = TreeNodeOf(model.index(1, 0, device));
            // The alarm input follows the two video channels as row 2, but its channel number
            // starts again at 0. Its kind is the same as a video channel's, so channelType tells
            // them apart: 1 for video, 0 for alarm.
            const Tree_Item_Node *alarm = TreeNodeOf(model.index(2, 0, device));
            QCOMPARE(video->channelType, 1);
            QCOMPARE(alarm->kind, int(TREE_NODE_CHANNEL));
            QCOMPARE(alarm->id, int(enc));
            QCOMPARE(alarm->channel, 0);
            QCOMPARE(alarm->channelType, 0);
            QCOMPARE(model.index(2, 0, device).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                     DeviceTreeFixture::Icon(5, 0));
        }
    }

    void changeListMode()
    {
        f.AddDevice(f.Root(), "Enc", 0, 0, 2);
        CMyDeviceListModeModel model(LIST_ENCODER);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Setting the mode that is already in force must leave the rows alone, since a reload
        // would cost a view its selection and expanded rows.
        model.slot_changeListMode(LIST_ENCODER);
        QCOMPARE(removed.count(), 0);
        model.slot_changeListMode(static_cast<ListMode>(LIST_ENCODER | LIST_CHANNEL));
        // A new mode takes the old rows out before loading again. How many signals that takes is
        // left open; the dump below checks the outcome.
        QVERIFY(removed.count() > 0);
        QCOMPARE(Dump(model), QStringLiteral("root{Enc{Channel1,Channel2}}"));
    }

    // Removals in both item models: the highest group left empty goes, the root group never.
    void removals_data()
    {
        QTest::addColumn<bool>("modeModel");
        QTest::newRow("list model") << false;
        QTest::newRow("list-mode model") << true;
    }
    void removals()
    {
        QFETCH(bool, modeModel);
        const int a = f.AddGroup(f.Root(), "A");
        const int b = f.AddGroup(a, "B");
        const int c = f.AddGroup(f.Root(), "C");
        // The devices have no channels, so the dumps show nothing but groups and devices.
        const long lone = f.AddDevice(b, "Lone", 0, 0, 0);
        const long one = f.AddDevice(c, "One", 0, 0, 0);
        f.AddDevice(c, "Two", 0, 0, 0);
        const long top = f.AddDevice(f.Root(), "Top", 0, 0, 0);
        // Both models are held through their common Qt base class, so one sequence of steps serves
        // both. That class does not declare the slots, which is why they are invoked by name.
        std::unique_ptr<QStandardItemModel> model;
        if (modeModel)
            model.reset(new CMyDeviceListModeModel(LIST_ENCODER));
        else
            model.reset(new CMyDeviceListModel);
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto delDevice = [&](long device, long group) {
            // The record leaves the store first, and the slot is then given the group's id as well
            // as the device's, because the store can no longer be asked where the device was.
            CDataCenter::GetInstance()->DeleteDevice(device);
            QMetaObject::invokeMethod(model.get(), "slot_DelDevice", Q_ARG(long, device),
                                      Q_ARG(long, group));
        };
        QCOMPARE(Dump(*model), QStringLiteral("root{A{B{Lone}},C{One,Two},Top}"));
        // Lone was all that B held, and B all that A held, so the removal climbs to A and takes
        // the whole branch.
        delDevice(lone, b);
        QCOMPARE(Dump(*model), QStringLiteral("root{C{One,Two},Top}"));
        // C still holds Two and therefore stays.
        delDevice(one, c);
        QCOMPARE(Dump(*model), QStringLiteral("root{C{Two},Top}"));
        delDevice(top, f.Root());
        QCOMPARE(Dump(*model), QStringLiteral("root{C{Two}}"));
        // A view cannot take rows away.
        QVERIFY(model->removeRows(0, 1, model->index(0, 0)));
        // The call above reports success although C is still there. A view that ends a move by
        // removing the source rows is thus satisfied without changing the model.
        QCOMPARE(Dump(*model), QStringLiteral("root{C{Two}}"));
        // Deleting the root group keeps its row and empties it.
        QMetaObject::invokeMethod(model.get(), "slot_DelGroup", Q_ARG(long, f.Root()));
        QCOMPARE(Dump(*model), QStringLiteral("root"));
    }

    void updatesAndNames()
    {
        const long rec = f.AddDevice(f.Root(), "Rec", 0, 0, 2);
        CMyDeviceListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The test edits a copy and writes it back. The slot receives only the id, so the store
        // must be updated before it is called.
        DEVICE_INFO d = TestDeviceStore::Copy(rec);
        // With an empty name the row is expected to show the device's address instead.
        qstrncpy(d.DevName, "", sizeof d.DevName);
        d.TotalChannel = 3;
        QCOMPARE(CDataCenter::GetInstance()->UpdateDevice(rec, &d), 0);
        model.slot_UpDateDevice(rec);
        QCOMPARE(Dump(model), QStringLiteral("root{127.0.0.1{Channel1,Channel2,Channel3}}"));
        // Two names for three channels: the third keeps its default text.
        DeviceTreeFixture::SetNames(rec, {"North", "South"});
        model.slot_RefreshChannelName(rec);
        QCOMPARE(Dump(model), QStringLiteral("root{127.0.0.1{North,South,Channel3}}"));
        // The whole record is read first, so that writing it back changes the name and leaves the
        // other fields as they were.
        ORG_INFO root;
        QCOMPARE(CDataCenter::GetInstance()->GetGroup(f.Root(), &root), 0);
        qstrncpy(root.OrgName, "Site", sizeof root.OrgName);
        CDataCenter::GetInstance()->UpdateGroup(root);
        model.slot_UpDateGroup(f.Root());
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Site"));
    }

    // The channel names follow the configuration handle the model was handed: a renamed channel
    // and a device's login refresh them; a model handed none keeps what it loaded.
    void channelNamesFollowTheConfigureHandle()
    {
        const long enc = f.AddDevice(f.Root(), "Enc", 0, 0, 2);
        CConfigureHandle *configure = CConfigureHandle::GetInstance();
        CMyDeviceListModeModel followed(ListMode(LIST_ENCODER | LIST_CHANNEL), nullptr, nullptr,
                                        configure);
        CMyDeviceListModeModel alone(ListMode(LIST_ENCODER | LIST_CHANNEL));
        // The names change after both models have loaded. From here on, a difference between the
        // two can only come from the handle's signals.
        DeviceTreeFixture::SetNames(enc, {"North", "South"});
        // Sender and models live in the same thread, so the connected slots have run when emit
        // returns and the dump needs no waiting.
        emit configure->sig_RefreshChannelName(enc);
        QCOMPARE(Dump(followed), QStringLiteral("root{Enc{North,South}}"));
        QCOMPARE(Dump(alone), QStringLiteral("root{Enc{Channel1,Channel2}}"));
        DeviceTreeFixture::SetNames(enc, {"East", "West"});
        emit configure->sig_deviceLogined(enc);
        QCOMPARE(Dump(followed), QStringLiteral("root{Enc{East,West}}"));
    }

    void filterPatterns_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("rows");
        QTest::newRow("all") << 15 << "[REDC]"
                             << "root{Rec{Channel1},Dec{Channel1}}";
        QTest::newRow("groups and devices") << 3 << "[RE]"
                                            << "root{Rec}";
        // The pattern lets devices of letter D and channels through but no group. A proxy that
        // rejects a row also hides what lies below it, so without the root row nothing is left.
        QTest::newRow("decoders and channels") << 12 << "[DC]"
                                               << "";
        // An empty pattern in this column means that the pattern text is not compared. The test
        // then checks only that the expression is valid and that no row passes.
        QTest::newRow("nothing") << 0 << ""
                                 << "";
    }
    void filterPatterns()
    {
        QFETCH(int, mask);
        QFETCH(QString, pattern);
        f.AddDevice(f.Root(), "Rec", 0, 0, 1);
        f.AddDevice(f.Root(), "Dec", 4, 0, 1);
        // The devices are in the store before the proxy is asked for, so its source model can load
        // them at once.
        CMyDeviceFilterModel *proxy = CMyDeviceFilterModel::GetInstance();
        QAbstractItemModelTester tester(proxy,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy->SetFilter(mask);
        if (!pattern.isEmpty())
            QCOMPARE(proxy->filterRegularExpression().pattern(), pattern);
        // With no letters selected, a plain "[]" would not be a valid regular expression, so the
        // mask 0 needs a pattern of another form.
        QVERIFY(proxy->filterRegularExpression().isValid());
        QTEST(Dump(*proxy), "rows");
    }

    // Drag data carries ids; an address never leaves a model.
    void dragDataCarriesIds()
    {
        const long rec = f.AddDevice(f.Root(), "Rec", 0, 0, 2);
        CMyDeviceListModeModel model(static_cast<ListMode>(LIST_ENCODER | LIST_CHANNEL));
        const QModelIndex channel = model.index(1, 0, model.index(0, 0, model.index(0, 0)));
        QCOMPARE(model.supportedDragActions(), Qt::CopyAction);
        // mimeData hands over an object that the caller owns, hence the smart pointer.
        std::unique_ptr<QMimeData> data(model.mimeData({channel}));
        QCOMPARE(data->formats(), QStringList{QString::fromLatin1(kTreeNodeMimeType)});
        const qint64 address = channel.data(kTreeNodeRole).toLongLong();
        QVERIFY(
            !data->data(QString::fromLatin1(kTreeNodeMimeType))
                 .contains(QByteArray(reinterpret_cast<const char *>(&address), sizeof address)));
        QList<Tree_Item_Node> nodes;
        QVERIFY(ReadTreeNodes(data.get(), &nodes));
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes[0].kind, int(TREE_NODE_CHANNEL));
        QCOMPARE(nodes[0].id, int(rec));
        QCOMPARE(nodes[0].channel, 1);
        QCOMPARE(nodes[0].channelType, 1);
        // The reader leaves the item pointer null. A receiver has to find its item through kind,
        // id and channel.
        QVERIFY(nodes[0].item == nullptr);
        // Data that claims to come from another process is refused.
        QByteArray bytes = data->data(QString::fromLatin1(kTreeNodeMimeType));
        // The stream reads and writes at one shared position. Once the 32-bit version has been
        // read it stands at the process id, so the write below replaces exactly that field and
        // leaves the rest intact.
        QDataStream out(&bytes, QIODevice::ReadWrite);
        qint32 version = 0;
        out >> version;
        // Adding one guarantees an id different from this process, the only thing that sets these
        // bytes apart from the accepted ones.
        out << static_cast<qint64>(QCoreApplication::applicationPid() + 1);
        QMimeData foreign;
        foreign.setData(QString::fromLatin1(kTreeNodeMimeType), bytes);
        QVERIFY(!ReadTreeNodes(&foreign, &nodes));
    }
};

QTEST_MAIN(TestDeviceListModels)
#include "tst_devicelistmodels.moc"

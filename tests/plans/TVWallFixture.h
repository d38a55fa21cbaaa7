#pragma once
// The TV wall on a test store: the built program's language table, a device store with two
// decoders (device type 4) and a camera, prompts recorded instead of shown, and drags of
// device-tree nodes as the device models make them (ids only, from this process).
#include "PromptRecorder.h"
#include "TestDeviceStore.h"

#include "app/InitLanguage.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"
#include "BuiltLanguage.h"

#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

struct TVWallFixture
{
    TestDeviceStore store;
    std::unique_ptr<PromptRecorder> prompts;
    long decoderA = 0;
    long decoderB = 0;
    long camera = 0;

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    bool setUp()
    {
        if (!ReadBuiltLanguage() || !store.Open())
            return false;
        decoderA = AddDevice("Wall A", 4, 7, 4);
        decoderB = AddDevice("Wall B", 4, 0, 4);
        camera = AddDevice("Gate", 2, 9, 1);
        prompts.reset(new PromptRecorder(1));
        CDataCenter::GetInstance()->SetWallDecoders({});
        return decoderA > 0 && decoderB > 0 && camera > 0;
    }

    void tearDown()
    {
        prompts.reset();
        CDataCenter::GetInstance()->SetWallDecoders({});
        store.Close();
    }

    // A device on 127.0.0.1; online (state 2) when it has a login handle.
    long AddDevice(const char *name, int type, int loginHandle, int channels)
    {
        static int port = 9300;
        DEVICE_INFO d = TestDeviceStore::Record(store.Root(), "127.0.0.1", port++, 3);
        qstrncpy(d.DevName, name, sizeof d.DevName);
        d.DevType = type;
        d.LoginHandle = loginHandle;
        d.TotalChannel = channels;
        d.DigitChannel = channels;
        const long id = store.Add(d);
        if (id > 0 && loginHandle != 0)
            CDataCenter::GetInstance()->SetDeviceState(id, 2);
        return id;
    }

    static Tree_Item_Node Node(long device, int channel = 0)
    {
        Tree_Item_Node node;
        node.kind = channel < 0 ? TREE_NODE_DEVICE : TREE_NODE_CHANNEL;
        node.id = int(device);
        node.channel = channel < 0 ? 0 : channel;
        node.channelType = 1;
        return node;
    }

    // Runs `during` while a drag of the nodes from `source` is under way (drop events only see
    // a source then), and cancels the drag afterwards.
    static void WhileDragging(QWidget *source, const QList<Tree_Item_Node> &nodes,
                              const std::function<void(const QMimeData *)> &during)
    {
        auto *data = new QMimeData;
        QList<const Tree_Item_Node *> pointers;
        for (const Tree_Item_Node &n : nodes)
            pointers << &n;
        WriteTreeNodes(data, pointers);
        auto *drag = new QDrag(source);
        drag->setMimeData(data);
        QTimer::singleShot(0, source, [data, during] {
            during(data);
            QDrag::cancel();
        });
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    }
};

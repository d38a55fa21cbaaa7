#pragma once
// A user folder for the e-map tests: a temporary program tree whose current user is "admin",
// the data store with a few devices, a maps folder with generated pictures, and a map.info
// document built in memory.
#include "TempProgramTree.h"
#include "TestDeviceStore.h"

#include "emap/EMapFile.h"
#include "store/DataCenter.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <tinyxml.h>

#include <memory>

class EmapFixture
{
public:
    EmapFixture() : m_tree(TempProgramTree::Empty)
    {
        m_ok = m_tree.isValid() && m_store.Open() &&
               CDataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin")) &&
               QDir().mkpath(CEMapFile::MapsFolder());
        CEMapFile::BuildSkeleton(m_doc);
    }

    bool isValid() const { return m_ok; }
    TestDeviceStore &Store() { return m_store; }
    TiXmlDocument &Doc() { return m_doc; }
    TiXmlElement *ImgInfo() { return CEMapFile::Section(m_doc, "IMGINFO"); }
    TiXmlElement *MapInfo() { return CEMapFile::Section(m_doc, "MAPINFO"); }

    // A device of the store: its name (empty: none) on 127.0.0.1.
    long AddDevice(const char *name, int port)
    {
        DEVICE_INFO d = TestDeviceStore::Record(m_store.Root(), "127.0.0.1", port, 3);
        qstrncpy(d.DevName, name, sizeof d.DevName);
        d.TotalChannel = 16;
        d.AlarmChannel = 4;
        return m_store.Add(d);
    }

    // A picture file in the maps folder: a grid on a plain colour, so that pans show.
    static bool WritePicture(const QString &fileName, int width, int height, QColor colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.setPen(colour.lighter(160));
        for (int x = 0; x < width; x += 100)
            painter.drawLine(x, 0, x, height);
        for (int y = 0; y < height; y += 100)
            painter.drawLine(0, y, width, y);
        painter.end();
        return image.save(CEMapFile::MapsFolder() + fileName, "PNG");
    }

    // A library picture with its file; the new id.
    int AddPicture(const QString &name, int width = 1600, int height = 1200,
                   QColor colour = QColor(40, 70, 90))
    {
        const QString file = QStringLiteral("%1.png").arg(m_nextFile++);
        if (!WritePicture(file, width, height, colour))
            return 0;
        return CEMapFile::AddPicture(m_doc, name, file, QString());
    }

    // A SCENE of the picture, appended to MAPINFO.
    TiXmlElement *AddScene(int id)
    {
        auto *scene = new TiXmlElement("SCENE");
        scene->SetAttribute("id", id);
        MapInfo()->LinkEndChild(scene);
        return scene;
    }

    static TiXmlElement *AddDeviceMarker(TiXmlElement *scene, long device, int channelType,
                                         int channel, int x, int y)
    {
        auto *e = new TiXmlElement("IDEV");
        e->SetAttribute("id", int(device));
        e->SetAttribute("channel", channel);
        e->SetAttribute("channelType", channelType);
        e->SetAttribute("posx", x);
        e->SetAttribute("posy", y);
        scene->LinkEndChild(e);
        return e;
    }

    static TiXmlElement *AddHotPoint(TiXmlElement *scene, int picture, const char *name, int x,
                                     int y)
    {
        auto *e = new TiXmlElement("IIMG");
        e->SetAttribute("id", picture);
        e->SetAttribute("posx", x);
        e->SetAttribute("posy", y);
        e->SetAttribute("name", name);
        scene->LinkEndChild(e);
        return e;
    }

    static int ChildCount(const TiXmlElement *element)
    {
        int n = 0;
        for (const TiXmlElement *c = element ? element->FirstChildElement() : nullptr; c;
             c = c->NextSiblingElement())
            ++n;
        return n;
    }

private:
    TempProgramTree m_tree;
    TestDeviceStore m_store;
    TiXmlDocument m_doc;
    bool m_ok = false;
    int m_nextFile = 1;
};

#pragma once
// The ids of devices and groups that the users' kept files still name. Groups and devices draw
// their ids from the device file's counter; an id is never given again while any of these files
// names it, or a user granted the old device, a tour, an alarm link, a map marker or a TV-wall
// monitor would reach the new one in its place. That holds also when a device file was lost.
//
// Threads: any (it only reads files).
#include <QString>

namespace keptids {

// The highest id (0 when none) named by the files of every user folder below `usersFolder` (the
// program's User folder): each user's data.xml (groups, devices and its next id),
// MonitorScheme.xml, alarmlink.xml, TVWall.xml, preview.xml and maps/map.info. Files that are
// missing or cannot be read are passed over; nothing is written, moved or noted.
int HighestNamedId(const QString &usersFolder);

} // namespace keptids

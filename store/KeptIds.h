#pragma once
// The ids of devices and groups that the users' kept files still name. Groups and devices draw
// their ids from the device file's counter; an id is never given again while any of these files
// names it, or a user granted the old device, a tour, an alarm link, a recorded channel of the
// storage plan, a map marker or a TV-wall monitor would reach the new one in its place. That
// holds also when a device file was lost.
//
// Threads: any (it only reads files).
#include <QString>

namespace keptids {

// The highest id (0 when none) named by the files of every user folder below `usersFolder` (the
// program's User folder): each user's data.xml (groups, devices and its next id),
// MonitorScheme.xml, alarmlink.xml, backup.xml, userinfo.xml, TVWall.xml, preview.xml and
// maps/map.info, each with its last good copy ("<file>.bak") and the damaged versions moved
// aside ("<file>.damaged-..."). A file that does not parse counts with what its start tags
// still show. Missing files are passed over; nothing is written, moved or noted.
int HighestNamedId(const QString &usersFolder);

} // namespace keptids

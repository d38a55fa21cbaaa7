"""The soak run's program tree: the files a user's folder holds after the user has set up the
scene by hand, written before the program starts.

- data.xml: the devices, recorders (4 channels) and cameras (1 channel) alternating, all on
  127.0.0.1, and one devsim configuration per device;
- Config.ini: the live view restored at login, every alarm accepted into the list, the alarm
  video pop-up and the e-map popped up by linked alarms; AVI recordings (global Config.ini);
- preview.xml: the live view as the program saves it on quitting, channel 1 of every device in
  a window of a 4 x 4 grid;
- alarmlink.xml: motion of the linked devices opens the channel in the alarm video pop-up, and
  for the e-map devices also blinks its marker, as the linkage editor stores it;
- maps/map.info and a map picture: one map with a marker per channel of the e-map devices.
"""
import os
import struct
import zlib

RECORDER_CHANNELS = 4


def device_name(i):
    return ("Soak Recorder %d" if i % 2 == 0 else "Soak Camera %d") % i


def channels_of(i):
    return RECORDER_CHANNELS if i % 2 == 0 else 1


def device_id(i):
    """The data store's id of device i (ids start at 1)."""
    return i + 1


def write_private(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, 0o600)


def data_xml(devices, base_port):
    rows = ['<?xml version="1.0" encoding="UTF-8" ?>',
            '<GlobalID ID="%d" />' % (devices + 1),
            "<OrgInfo>", '    <Org ID="0" OrgID="0" OrgName="Root" />', "</OrgInfo>", "<DeviceInfo>"]
    for i in range(devices):
        kind = 1 if i % 2 == 0 else 2
        n = channels_of(i)
        rows.append('    <Device ID="%d" bIp="0" MAC="" DevName="%s" Adress="127.0.0.1" Port="%d" UserName="admin" '
                    'PassWord="" TotalChannel="%d" DigitChannel="0" AlarmChannel="%d" DevFac="0" DevType="%d" '
                    'OrgID="0" />' % (device_id(i), device_name(i), base_port + i, n, n, kind))
    rows.append("</DeviceInfo>")
    return "\n".join(rows) + "\n"


def devsim_conf(i, base_port):
    return """[lan]
address = 127.0.0.1
port = 0

[directory]
port = 0

[device]
name = {name}
kind = {kind}
address = 127.0.0.1
port = {port}
channels = {n}
alarm_in = {n}
alarm_out = 1
main_size = 352x288
sub_size = 176x144
frame_rate = 15
serial = SOAK{i:04d}
account = admin:
""".format(name=device_name(i), kind=1 if i % 2 == 0 else 2, port=base_port + i, n=channels_of(i), i=i)


def preview_xml(devices, windows):
    rows = ['<?xml version="1.0" encoding="UTF-8" ?>', "<preview>",
            '    <monitor ScreenNumber="%d" bProj="0" ProjName="">' % windows]
    for w in range(windows):
        rows.append('        <Wnd WndNo="%d" RealPlayType="0" DevID="%d" ChannelNo="0" PlayStatus="1" ShowType="0" '
                    'supportSVAC="0" ROI="0" DECPW="" />' % (w, device_id(w % devices)))
    rows += ["    </monitor>", "</preview>"]
    return "\n".join(rows) + "\n"


def alarmlink_xml(linked, emap):
    """Motion (the MotionDetecet policy) of every channel of the linked devices opens that channel
    in the pop-up for 10 s; the e-map devices also set the policy's Emap flag."""
    rows = ['<?xml version="1.0" encoding="UTF-8" ?>', "<AlarmLink>", "    <AlarmSet>"]
    for name in ("MotionDetecet", "VideoLost", "AlarmSensor", "VideoShelter"):
        rows.append('        <%s Enable="0" Sound="0" Capture="0" SoundPath="" />' % name)
    rows.append("    </AlarmSet>")
    window = 0
    for i in linked:
        for ch in range(channels_of(i)):
            rows.append('    <AlarmDevice DevID="%d" Channel="%d" ChannelType="0">' % (device_id(i), ch))
            rows.append('        <MotionDetecet AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="%d" Capture="0" '
                        'Sound="0">' % (1 if i in emap else 0))
            rows.append('            <Policy DevID="%d" Channel="%d" window="%d" Prepoint="0" stayTime="10" '
                        'Decoder="0" DecoderChanner="0" />' % (device_id(i), ch, window % 9))
            rows += ["        </MotionDetecet>", "    </AlarmDevice>"]
            window += 1
    rows.append("</AlarmLink>")
    return "\n".join(rows) + "\n"


def map_info(emap, picture):
    rows = ['<?xml version="1.0" encoding="UTF-8" ?>', "<EMAPDATA>", '    <GlobalID id="10001" />', "    <IMGINFO>",
            '        <IMG id="10001" name="Soak site" image="%s" desc="" parentid="0" />' % picture,
            "    </IMGINFO>", "    <MAPINFO>", '        <SCENE id="10001">']
    x = 120
    for i in emap:
        for ch in range(channels_of(i)):
            # Marker convention: channel type 1 is a video channel.
            rows.append('            <IDEV id="%d" channel="%d" channelType="1" posx="%d" posy="%d" />'
                        % (device_id(i), ch, x, 200 + 60 * ch))
        x += 200
    rows += ["        </SCENE>", "    </MAPINFO>", "</EMAPDATA>"]
    return "\n".join(rows) + "\n"


def png(width, height, pixel):
    """A plain RGB PNG; pixel(x, y) gives (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def write_tree(tree, devices, windows, base_port, linked, emap):
    user = os.path.join(tree, "User", "admin")
    run = os.path.join(tree, "run")
    os.makedirs(run, exist_ok=True)
    write_private(os.path.join(user, "data.xml"), data_xml(devices, base_port))
    for i in range(devices):
        with open(os.path.join(run, "dev%d.conf" % i), "w") as f:
            f.write(devsim_conf(i, base_port))
    with open(os.path.join(user, "Config.ini"), "a") as f:
        f.write("\n[Basic]\nRecoverPreview=true\n\n[Alarm]\nAcceptAll=true\nPopDialog=true\nPopEmap=true\n")
    os.chmod(os.path.join(user, "Config.ini"), 0o600)
    with open(os.path.join(tree, "User", "Config.ini"), "a") as f:
        f.write("\n[Storyage]\nRecordType=1\n")  # 1: AVI
    write_private(os.path.join(user, "preview.xml"), preview_xml(devices, windows))
    write_private(os.path.join(user, "alarmlink.xml"), alarmlink_xml(linked, emap))
    maps = os.path.join(user, "maps")
    os.makedirs(maps, exist_ok=True)
    with open(os.path.join(maps, "site.png"), "wb") as f:
        f.write(png(640, 480, lambda x, y: (40, 70, 90) if x % 80 and y % 80 else (90, 130, 160)))
    write_private(os.path.join(maps, "map.info"), map_info(emap, "site.png"))

#!/usr/bin/python3
"""What crossed the USB bus between snd-usb-audio and the gadget, seen by the kernel's usbmon.

  usb_wire.py capture BUS FILE     bulk transfers of bus BUS, until SIGTERM or SIGINT, one a line
  usb_wire.py messages FILE DIR    the System Exclusive messages of one direction of a capture
                                   (OUT: host to device, IN: device to host), "size hex" a line
  usb_wire.py errors FILE          bulk transfers that completed with an error

A capture line is "seconds event endpoint status length hex": the data of an OUT transfer as the
host's driver submitted it, the data of an IN transfer as the controller completed it. The first
line counts the events usbmon queued and dropped; a dropped event makes the capture incomplete.
"""
import ctypes
import fcntl
import os
import select
import signal
import struct
import sys

# The binary interface of usbmon (Documentation/usb/usbmon.rst).
MON_IOCG_STATS = 0x80089203  # _IOR(0x92, 3, {u32 queued; u32 dropped})
MON_IOCT_RING_SIZE = 0x9204  # _IO(0x92, 4)
MON_IOCX_GET = 0x40189206  # _IOW(0x92, 6, {hdr *; data *; size_t alloc})
HEADER = struct.Struct("<QBBBBHbbqiiII8s")  # 48 bytes: the event without its data
RING_BYTES = 1200 * 1024  # the largest ring usbmon allows
BULK = 3
# Bytes of MIDI data in a USB MIDI event packet, by its code index number.
CIN_LENGTH = [0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1]


def capture(bus, path):
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    fd = os.open(f"/dev/usbmon{bus}", os.O_RDONLY | os.O_NONBLOCK)
    fcntl.ioctl(fd, MON_IOCT_RING_SIZE, RING_BYTES)
    header = ctypes.create_string_buffer(HEADER.size)
    data = ctypes.create_string_buffer(65536)
    get = struct.pack("PPN", ctypes.addressof(header), ctypes.addressof(data), len(data))
    lines = []
    while True:
        try:
            fcntl.ioctl(fd, MON_IOCX_GET, get)
        except BlockingIOError:
            if stop:
                break
            select.select([fd], [], [], 0.2)
            continue
        (_, kind, xfer, ep, _, _, _, flag_data, sec, usec, status, length, captured,
         _) = HEADER.unpack(header.raw)
        if xfer != BULK:
            continue
        event = chr(kind)
        inbound = bool(ep & 0x80)
        # OUT data rides on the submission, IN data on the completion, and a completion with an
        # error is kept either way (a submission's status is always "in progress").
        if event == "S" and inbound or event == "C" and not inbound and status == 0:
            continue
        payload = data.raw[:captured].hex() if flag_data == 0 else ""
        lines.append(f"{sec + usec / 1e6:.6f} {event} {ep:02x} {status} {length} {payload}\n")
    queued, dropped = struct.unpack("<II", fcntl.ioctl(fd, MON_IOCG_STATS, bytes(8)))
    with open(path, "w") as out:
        out.write(f"# queued {queued} dropped {dropped}\n")
        out.writelines(lines)


def transfers(path):
    with open(path) as capture_file:
        for line in capture_file:
            if line.startswith("#"):
                continue
            fields = line.split()
            yield fields[1], int(fields[2], 16), int(fields[3]), bytes.fromhex(
                fields[5] if len(fields) > 5 else "")


def messages(path, direction):
    inbound = direction == "IN"
    message = None
    for event, ep, status, payload in transfers(path):
        if bool(ep & 0x80) != inbound or event != ("C" if inbound else "S"):
            continue
        if inbound and status != 0:
            continue
        for i in range(0, len(payload) - 3, 4):
            packet = payload[i:i + 4]
            if packet[0] == 0:
                continue  # padding
            for byte in packet[1:1 + CIN_LENGTH[packet[0] & 0x0F]]:
                if byte == 0xF0:
                    message = bytearray()
                if message is None:
                    continue
                message.append(byte)
                if byte == 0xF7:
                    print(len(message), " ".join(f"{b:02X}" for b in message))
                    message = None


def errors(path):
    for event, ep, status, payload in transfers(path):
        if event == "C" and status != 0:
            print(f"endpoint {ep:02x} {event} status {status} ({os.strerror(-status)})")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "capture":
        capture(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "messages" and sys.argv[3] in ("IN", "OUT"):
        messages(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "errors":
        errors(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

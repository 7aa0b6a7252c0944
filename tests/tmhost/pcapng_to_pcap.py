"""A classic pcap of a little-endian pcapng's packets (one interface), for reading both formats from one
recording.   pcapng_to_pcap.py IN.pcapng OUT.pcap"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
link, packets, at = None, [], 0
while at + 12 <= len(data):
    kind, length = struct.unpack_from("<II", data, at)
    body = data[at + 8:at + length - 4]
    if kind == 1:  # interface description
        link = struct.unpack_from("<H", body)[0]
    elif kind == 6:  # enhanced packet (time stamps in microseconds, the default resolution)
        _, high, low, captured, original = struct.unpack_from("<IIIII", body)
        stamp = high << 32 | low
        packets.append((stamp // 1000000, stamp % 1000000, body[20:20 + captured], original))
    at += length
with open(sys.argv[2], "wb") as out:
    out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, link))
    for seconds, micros, frame, original in packets:
        out.write(struct.pack("<IIII", seconds, micros, len(frame), original) + frame)

#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: a few valid frames, messages,
trees, commands and requests each, in the input layout that each target reads (see its source)."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MASK = 0x5A3C96E1  # the bus's check-word mask


def crc(data):
    return zlib.crc32(bytes(data)) & 0xFFFFFFFF


def rqb(sender, n, typ, cot, payload, password=None):
    f = bytes([0xFA, 0xCE]) + struct.pack('<I', sender) + bytes([n, typ, cot]) + bytes(payload)
    check = 0 if password is None else crc(f) ^ (crc(password.encode()) if password else 0) ^ MASK
    return f + struct.pack('<I', check)


STAMP = bytes([0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18])
UNIT = bytes([0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x03])


def status_payload():
    return bytes([1, 0, 0x01, 2, 0, 0x06, 3, 0, 0xC4, 7, 0, 0x0D]) + STAMP + bytes([5, 0, 0x30, 0, 0])


def analog_payload():
    return (bytes([1, 0, 0x00]) + struct.pack('<f', 1.5) + bytes([4, 0, 0x88]) + struct.pack('<f', -2.25) +
            STAMP + bytes([0xFF, 0x01, 0x40]) + struct.pack('<f', 100.0))


def xalt_time(seconds, ms, head=b''):
    return head + bytes([0x01, 0x18, 0x80, 0x01, 0x00]) + struct.pack('<IH', seconds, ms)


def xalt_analogs(block, first, values, head=b''):
    return head + bytes([ord('H'), 0, block, 0x80 | first, 2 * len(values)]) + b''.join(
        struct.pack('<h', v) for v in values)


def xalt_statuses(word, head=b''):
    return head + bytes([0x44, 0x20, 0x00, 0x00, 0x08]) + struct.pack('<I', word)


# ---- fuzz_recv: flag byte, then packets behind a 16-bit header ------------------------------------------
def recv_input(flags, packets):
    out = bytes([flags])
    for packet, seconds, fix in packets:
        out += struct.pack('<H', len(packet) | (seconds << 9) | (0x8000 if fix else 0)) + packet
    return out


def recv_seeds():
    t = 1735689600 + 3600
    for flags, password in ((0x0B, 'bus-key'), (0x06, None), (0x09, 'bus-key')):
        fix = password is not None
        frames = [
            (rqb(5, 0, 2, 3, status_payload(), password), 1, fix),
            (rqb(5, 1, 1, 3, analog_payload(), password), 0, fix),
            (rqb(5, 2, 4, 3, struct.pack('<IH', t, 250), password), 2, fix),
            (rqb(5, 3, 3, 7, bytes([12, 0, 0x81]), password), 0, fix),
            (rqb(6, 9, 5, 0, b'', password), 0, fix),
            (rqb(5, 5, 6, 1, b'hello', password), 0, False),
        ]
        korven = [
            (xalt_time(t + 5, 500), 3, False),
            (xalt_time(t + 9, 0, UNIT), 4, False),
            (xalt_analogs(7, 5, [100, -2]), 0, False),
            (xalt_analogs(0, 60, [1, 2, 3, 4, 5, 6, 7, 8], UNIT), 0, False),
            (xalt_statuses(0x80000021), 0, False),
            (xalt_statuses(0x1, UNIT), 0, False),
        ]
        yield 'rqbus-%02x' % flags, recv_input(flags, frames)
        yield 'korven-%02x' % flags, recv_input(flags, korven)
        yield 'mixed-%02x' % flags, recv_input(flags, frames[:2] + korven[:3] + frames[2:4])
    # Time that moves with the machine's clock, 100 s ahead of it: the clock is corrected, then confirmed.
    base = 1735689600 + 100
    steady = [(xalt_time(base + 2 * i, 250), 2, False) for i in range(5)]
    yield 'steady-korven', recv_input(0x0A, steady)
    steady = [(rqb(5, i, 4, 3, struct.pack('<IH', base + 2 * i, 500), 'bus-key'), 2, True) for i in range(5)]
    yield 'steady-rqbus', recv_input(0x0B, steady)
    # Moved time runs both workers' routines, a pass each; at 7 seconds (modulo 8) a failed wait ends the
    # KORVEN-IP-T worker, which the next moved time runs again.
    ends = [(rqb(5, i, 4, 3, struct.pack('<IH', base + 2 * i, 500), 'bus-key'), s, True)
            for i, s in enumerate((7, 4, 8, 15, 1))]
    yield 'worker-ends', recv_input(0x0B, ends + [(xalt_time(base + 20, 0), 7, False)])


# ---- fuzz_config: a program over a stack of nodes --------------------------------------------------------
NAMES = ['TMO_XALT', 'TMO_QRBUS', 'xaltAnalog', 'xaltStatus', 'TMO_QRB_CTRLS', 'TMO_QRB_CTRL']
KEYS = ['xaltCorrTime', 'xaltUseLog', 'xaltTrigCom', 'xaltTimeValidityStatus', 'xaltMac', 'xaltAnalogBlk',
        'xaltAnalogIdx', 'xaltAnalogTma', 'xaltStatusIdx', 'xaltStatusTma', 'qrbBaseTma', 'qrbUseCrc',
        'qrbPassw', 'rqbTcorCorrTime', 'rqbTcorUseLog', 'rqbTcorTrigCom', 'rqbTcorTimeValidityStatus',
        'qrbCtlNum', 'qrbCtlTma', 'qrbCtlAddit']


def text16(value):
    raw = value.encode()
    return struct.pack('<H', len(raw)) + raw


def prop(key, value):
    return bytes([3, KEYS.index(key), 0x80]) + text16(value)


def child(name):
    return bytes([0, NAMES.index(name)])


UP = bytes([2])


def new_root(name):
    return bytes([6, 1, NAMES.index(name)])


def read_all(key, value):
    return bytes([7, 1, KEYS.index(key), 0x80]) + text16(value)


def config_seeds():
    xalt = (prop('xaltCorrTime', '+') + prop('xaltTimeValidityStatus', '1:9:1') + prop('xaltTrigCom', '3') +
            prop('xaltMac', 'FA:CE:CC:01:02:03') +
            child('xaltAnalog') + prop('xaltAnalogBlk', '7') + prop('xaltAnalogIdx', '5') +
            prop('xaltAnalogTma', '1:2:3') + UP +
            child('xaltAnalog') + prop('xaltAnalogBlk', '$FF') + prop('xaltAnalogIdx', '0x3F') +
            prop('xaltAnalogTma', '0:1:1') + UP +
            child('xaltStatus') + prop('xaltStatusIdx', '31') + prop('xaltStatusTma', '1:3:1') + UP)
    rqbus = (prop('qrbBaseTma', '3:7') + prop('qrbPassw', 'bus-key') + prop('rqbTcorCorrTime', '-') +
             prop('rqbTcorTimeValidityStatus', '1:9:2') +
             child('TMO_QRB_CTRLS') +
             child('TMO_QRB_CTRL') + prop('qrbCtlNum', '12') + prop('qrbCtlTma', '5 : 6 : 17') + UP +
             child('TMO_QRB_CTRL') + prop('qrbCtlNum', '13') + prop('qrbCtlTma', '17') +
             prop('qrbCtlAddit', '+') + UP +
             child('TMO_QRB_CTRL') + prop('qrbCtlNum', '12') + prop('qrbCtlTma', '255:255:65535') + UP + UP)
    yield 'xalt', bytes([1, NAMES.index('TMO_XALT')]) + xalt
    yield 'qrbus', bytes([1, NAMES.index('TMO_QRBUS')]) + rqbus
    yield 'both-russian', bytes([0, NAMES.index('TMO_XALT')]) + xalt + new_root('TMO_QRBUS') + rqbus
    yield 'readers', (bytes([1, NAMES.index('TMO_QRBUS')]) + prop('qrbCtlNum', '0X1F') +
                      read_all('qrbCtlNum', '1:2:3') + prop('qrbCtlTma', '5:6:0') +
                      read_all('qrbCtlTma', '3:4') + prop('qrbUseCrc', '') + read_all('qrbUseCrc', ' 7'))


# ---- fuzz_command: operations on a device with controls --------------------------------------------------
def command(obj_index, on, ref, additional=False):
    return bytes([1, 0x5D | (0x80 if additional else 0), obj_index, on, ref])


def answer(cot_index, number_index, command_byte):
    return bytes([2, 3, cot_index, number_index, command_byte])


PASS = bytes([3])


def wait(hundreds_ms):
    return bytes([4, hundreds_ms])


def worker(passes, failed_at=None, fault_every=None, fault_times=None):
    # A run of the worker's routine: passes (0..7), a failed wait at one of them, host entries faulting.
    pick = passes | (8 if failed_at is not None else 0)
    out = b''
    if failed_at is not None:
        out += bytes([failed_at])
    if fault_every is not None:
        pick |= 16 | (32 if fault_times is None else 0)
        out += bytes([fault_every - 1]) + (bytes([fault_times - 1]) if fault_times is not None else b'')
    return bytes([8, pick]) + out


def link(state):
    return bytes([5, state << 2])


def raw_message(message):
    return bytes([0, len(message) - 22]) + message + bytes([0])


def command_seeds():
    # controls 12 (object 100), 13 additional (101), 14 (100 too), 15 (none), 16 (102); COTs 7, 10, 17, 47, 6
    yield 'select-execute', (bytes([1]) + command(0, 1, 5) + PASS + answer(0, 0, 0x81) + PASS +
                             answer(0, 0, 0x01) + PASS + PASS)
    yield 'additional', bytes([1]) + command(1, 0, 9, True) + PASS + PASS + answer(2, 1, 0x80)
    yield 'lockout', (bytes([0]) + command(2, 1, 7) + PASS + wait(50) + command(3, 0, 8) + wait(250) +
                      command(3, 0, 8) + PASS + answer(3, 4, 0x81) + PASS)
    yield 'no-reference', bytes([1]) + command(0, 1, 0) + PASS + PASS + answer(1, 2, 0x80) + PASS + PASS
    yield 'worker-runs', (bytes([1]) + command(0, 1, 5) + worker(3) + answer(0, 0, 0x81) + worker(2, 1) +
                          answer(0, 0, 0x01) + worker(2) + link(1) + wait(25) + worker(1) + link(0) + wait(25) +
                          worker(1))
    yield 'worker-faults', (bytes([0]) + link(1) + wait(25) + worker(2, None, 1, 3) + wait(250) + wait(250) +
                            wait(250) + link(2) + worker(3, None, 2, 2) + command(0, 1, 6) + worker(1, None, 1) +
                            link(0) + wait(25) + worker(2, 0, 1, 8) + command(4, 1, 7) + worker(2))
    message = bytearray(30)
    struct.pack_into('<HHHHII', message, 6, 0x8400, 3, 7, 102, 1, 0x01020304)
    yield 'raw-message', bytes([1]) + raw_message(bytes(message)) + PASS + bytes([5, 1]) + PASS + PASS


# ---- fuzz_fill: requests of 16 words ---------------------------------------------------------------------
WORDS = [-1, 0, 1, 2, 4, 10, 7, 255, 256, 300, 65535, 65536, 0x0B, -2, 0x7FFFFFFF]


def request(*words):
    picks = [WORDS.index(w) for w in words] + [0] * (16 - len(words))
    return bytes([9]) + bytes(picks)


def fill_seeds():
    yield 'rqbus-rows', (bytes([1]) + request(0, 0, 0, 1, 1) + request(0, 0, 0, 1, 2) + request(0, 0, 0, 1, 4) +
                         request(0, 0, 0, 1, 10))
    yield 'reports', bytes([1]) + request(0, 0, 0, 1) + request(0, 0, 0, 0) + bytes([0])
    yield 'korven-rows', bytes([0]) + request(0, 0, 0, 0, 65535) + request(0, 0, 0, 0, 7) + request(0, 0, 0, 0, 0)
    yield 'deeper', bytes([1]) + request(0, 0, 0, 1, 1, 7) + request(0, 0, 0, 1, 300) + request(0, 0, 0, 0, 300)


def repo_file(*parts):
    with open(os.path.join(HERE, '..', *parts), 'rb') as f:
        return f.read()


def ipv4_udp(payload, dst_port=47101):
    udp = struct.pack('>HHHH', 47102, dst_port, 8 + len(payload), 0) + payload
    return struct.pack('>BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), 0, 0x4000, 64, 17, 0, bytes([127, 0, 0, 2]),
                       bytes([127, 0, 0, 1])) + udp


def tmhost_seeds():
    # Byte 0 picks the reader: 0 station file, 1 hex text or capture, 2 one link-layer frame (byte 1: the
    # link type's index), 3 a recording's section comment.
    yield 'station-simulated', bytes([0]) + repo_file('tools', 'tmhost', 'examples', 'simulated.xml')
    yield 'station-udp', bytes([0]) + repo_file('tools', 'tmhost', 'examples', 'udp-loopback.xml')
    yield 'hex-lines', bytes([1]) + repo_file('tools', 'tmhost', 'examples', 'capture.txt')
    yield 'pcapng-korven', bytes([1]) + repo_file('tests', 'wireshark', 'captures', 'korven.pcapng')
    frame = ipv4_udp(rqb(0x2A, 1, 2, 3, status_payload(), ''))
    pcap = struct.pack('<IHHiIII', 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1)
    ether = bytes(12) + bytes([0x08, 0x00]) + frame
    pcap += struct.pack('<IIII', 1710506710, 250000, len(ether), len(ether)) + ether
    yield 'pcap-ethernet', bytes([1]) + pcap
    yield 'link-raw', bytes([2, 2]) + frame
    yield 'link-vlan', bytes([2, 1]) + bytes(12) + bytes([0x81, 0x00, 0, 5, 0x08, 0x00]) + frame
    yield 'link-sll2', bytes([2, 8, 0x08, 0x00]) + bytes(18) + frame
    yield 'comment', bytes([3]) + b'tmhost recording of ports 16,1,1 16,1,2; host ports 47101 47201'


def main():
    for target, seeds in (('fuzz_recv', recv_seeds()), ('fuzz_config', config_seeds()),
                          ('fuzz_command', command_seeds()), ('fuzz_fill', fill_seeds()),
                          ('fuzz_tmhost', tmhost_seeds())):
        folder = os.path.join(HERE, 'corpus', target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())

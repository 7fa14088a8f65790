#!/usr/bin/env python3
"""Writes the seed corpora of the elevation fuzz targets (run from this folder)."""
import os
import struct


def difference_code(d):
    d &= 0xFFFF
    s = 1 if d & 0x8000 else 0
    m = (~d & 0xFFFF) if s else d
    if m < 64:
        return bytes([(s << 6) | m])
    assert m <= 0x3FFF
    return bytes([0x80 | (m & 0x7F), ((m >> 7) & 0x3F) | (s << 6) | (((m >> 13) & 1) << 7)])


def delta_stream(rows, columns, samples):
    out = bytearray(struct.pack('<h', samples[0]))
    for r in range(rows):
        for c in range(1 if r == 0 else 0, columns):
            prev = samples[(r - 1) * columns] if c == 0 else samples[r * columns + c - 1]
            out += difference_code(samples[r * columns + c] - prev)
    return bytes(out)


def raw_stream(samples):
    return b''.join(struct.pack('<h', s) for s in samples)


def huffman_codes(counts):
    weight = list(counts[:256]) + [1] + [0] * 257
    left, right = {}, {}
    made = 257
    while True:
        picks = []
        for i in range(made):
            if weight[i] == 0:
                continue
            if not picks or weight[i] < weight[picks[0]]:
                picks = [i] + picks[:1]
            elif len(picks) < 2 or weight[i] < weight[picks[1]]:
                picks = [picks[0], i]
        if len(picks) < 2:
            break
        weight[made] = weight[picks[0]] + weight[picks[1]]
        left[made], right[made] = picks
        weight[picks[0]] = weight[picks[1]] = 0
        made += 1
    codes = {}
    stack = [(made - 1, '')]
    while stack:
        node, path = stack.pop()
        if node < 257:
            codes[node] = path
        else:
            stack.append((left[node], path + '0'))
            stack.append((right[node], path + '1'))
    return codes


def pack(codes, stream):
    bits = ''.join(codes[b] for b in stream) + codes[256]
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


ramp = [(-120 + 3 * r + (c * 7) % 5) for r in range(4) for c in range(4)]
flat = [-4000] * 16

# Cell decoders: form byte, rows, columns, [256 counts], coded bytes.
write('DemCell_corpus', 'delta_flat', bytes([2, 4, 4]) + delta_stream(4, 4, flat))
write('DemCell_corpus', 'delta_ramp', bytes([2, 4, 4]) + delta_stream(4, 4, ramp))
write('DemCell_corpus', 'raw', bytes([0, 2, 3]) + raw_stream([1, -2, 3, 32767, -32768, 0]))
stream = delta_stream(4, 4, ramp)
counts = [0] * 256
for b in stream:
    counts[b] = min(255, counts[b] + 1)
write('DemCell_corpus', 'huffman_delta', bytes([3, 4, 4]) + bytes(counts) + pack(huffman_codes(counts), stream))
write('DemCell_corpus', 'short', bytes([2, 60, 60, 0x10]))


# Database reader: header fields, counts, eight entries, record area.
def header(huffman, delta, mode, rows, columns, lat_offset=0.0, lon_offset=0.5, name=b'Seed world'):
    h = b'DemFile V.1'.ljust(24, b'\0') + name.ljust(200, b'\0')
    h += struct.pack('<iiidd', huffman, delta, mode, lat_offset, lon_offset)
    h += bytes([rows]) + bytes([columns] * 180)
    assert len(h) == 433
    return h


def entries(cells):
    out = b''
    for band, column, offset in cells:
        out += struct.pack('<BBHH', band, 0, column, offset)
    return out.ljust(8 * 6, b'\0')


def records(streams):
    area, offsets = b'', []
    for s in streams:
        offsets.append(len(area))
        area += struct.pack('<h', len(s)) + s
    return area, offsets


area, at = records([delta_stream(4, 4, flat), delta_stream(4, 4, ramp)])
write('DemDatabase_corpus', 'delta', header(0, 1, 0, 4, 4) + bytes(1028) +
      entries([(79, 10, at[0]), (79, 11, at[1]), (0, 0, at[1]), (179, 359, at[0])]) + area)

counts = [0] * 257
for s in (delta_stream(4, 4, flat), delta_stream(4, 4, ramp)):
    for b in s:
        counts[b] += 1
codes = huffman_codes(counts)
area, at = records([pack(codes, delta_stream(4, 4, flat)), pack(codes, delta_stream(4, 4, ramp))])
write('DemDatabase_corpus', 'huffman', header(1, 1, 0, 4, 4) + b''.join(struct.pack('<I', c) for c in counts) +
      entries([(60, 200, at[0]), (60, 201, at[1]), (61, 200, at[1])]) + area)

area, at = records([raw_stream(ramp)])
write('DemDatabase_corpus', 'raw_nearest', header(0, 0, 1, 4, 4, 0.5, 0.0) + bytes(1028) +
      entries([(89, 359, at[0]), (90, 0, at[0])]) + area)
write('DemDatabase_corpus', 'bad_counts', header(0, 1, 0, 4, 4) + bytes(1028) +
      entries([(10, 10, 0), (10, 11, 2)]) + struct.pack('<h', -5) + b'\x40' * 8)
write('DemDatabase_corpus', 'magic_only', b'DemFile V.1'.ljust(24, b'\0'))


# Grid reader: whole grid files.
def grid(kind, lat, lon, width, height, extents, origins, wraps, samples):
    g = b'DemGrid V.1'.ljust(24, b'\0') + struct.pack('<idd', kind, lat, lon)
    g += struct.pack('<ii', width, height) + struct.pack('<dddd', *extents, *origins) + struct.pack('<ii', *wraps)
    return g + b''.join(struct.pack('<h', s) for s in samples)


write('DemGrid_corpus', 'stereographic', grid(0, 57.25, -5.5, 3, 2, (222.24, 111.12), (-111.12, -55.56), (0, 0),
                                              [-4000, 12, 300, -1, 0, 32767]))
write('DemGrid_corpus', 'arcminutes_wrap', grid(1, 0, 0, 4, 3, (21600, 10800), (-10800, -5400), (1, 1),
                                                list(range(-6, 6))))
write('DemGrid_corpus', 'truncated', grid(0, 80, 20, 600, 600, (1111.2, 1111.2), (-555.6, -555.6), (0, 0), [1, 2]))

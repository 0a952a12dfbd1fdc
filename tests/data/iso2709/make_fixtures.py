#!/usr/bin/env python3
# Writes the hand-made ISO 2709 fixtures of this folder byte by byte, without
# the program's writer: records as catalogues send them.
#
#   python3 make_fixtures.py   (in this folder)

FT, RT, SF = b"\x1e", b"\x1d", b"\x1f"


def record(fields, stored_order=None, leader=b"00000nam a2200000 a 4500"):
    """fields: (tag, data) in directory order; stored_order: the order in
    which their data stands in the record (indexes into fields)."""
    order = stored_order or list(range(len(fields)))
    offsets, data = {}, b""
    for i in order:
        offsets[i] = len(data)
        data += fields[i][1] + FT
    directory = b"".join(tag + b"%04d%05d" % (len(body) + 1, offsets[i])
                         for i, (tag, body) in enumerate(fields))
    base = 24 + len(directory) + 1
    total = base + len(data) + 1
    return b"%05d" % total + leader[5:12] + b"%05d" % base + leader[17:] + \
        directory + FT + data + RT


def sub(code, value):
    return SF + code.encode() + value.encode("utf-8")


# Fields stored in another order than the directory's.
out_of_order = record([
    (b"001", b"ooo-1"),
    (b"008", b"200101s2001    fr            000 0 fre d"),
    (b"010", b"  " + sub("a", "  2001012345")),
    (b"040", b"  " + sub("a", "DLC") + sub("c", "DLC")),
    (b"245", b"10" + sub("a", "Titre dans le désordre /") + sub("c", "Anne Auteur.")),
    (b"650", b" 0" + sub("a", "Bibliothèques") + sub("x", "Catalogues.")),
    (b"650", b" 0" + sub("a", "Catalogage")),
], stored_order=[4, 6, 2, 0, 5, 3, 1])

# Prices: a "$" in the data is no subfield mark.
prices = record([
    (b"001", b"price-1"),
    (b"020", b"  " + sub("a", "0123456789") + sub("c", "$15.95")),
    (b"020", b"  " + sub("c", "Cz$30.00")),
    (b"037", b"  " + sub("b", "Éditeur") + sub("c", "$97.00")),
    (b"037", b"  " + sub("c", "$50.00 per year")),
    (b"245", b"00" + sub("a", "Prix en US$ et en Cz$")),
])

# Control fields that carry subfield marks (records that are not MARC 21),
# an empty subfield, a field whose data does not start with a subfield, an
# empty last subfield.
marks_and_empties = record([
    (b"001", b"ctl-1"),
    (b"004", sub("a", "12345") + sub("b", "x")),
    (b"008", b"200101s2001    fr            000 0 fre d"),
    (b"245", b"10" + sub("r", "") + sub("d", "X")),
    (b"246", b"1 " + b"avant" + sub("a", "Titre")),
    (b"500", b"  " + sub("a", "Note") + sub("b", "")),
])

with open("fields_out_of_order.mrc", "wb") as f:
    f.write(out_of_order)
with open("prices.mrc", "wb") as f:
    f.write(prices)
with open("marks_and_empties.mrc", "wb") as f:
    f.write(marks_and_empties)

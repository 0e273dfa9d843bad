#!/usr/bin/python3
"""Reads an Asset List workbook back with openpyxl and prints what the export tests check, as JSON."""
import json
import re
import sys
import urllib.parse
import zipfile

import openpyxl


def colour(value):
    return None if value is None else str(value)[-6:].upper()


def package_facts(path):
    """What the package itself says: anchors, picture sizes, formulas and links."""
    out = {}
    with zipfile.ZipFile(path) as package:
        names = package.namelist()
        drawing = next((n for n in names if n.startswith("xl/drawings/drawing") and n.endswith(".xml")), None)
        text = package.read(drawing).decode("utf-8") if drawing else ""
        # A picture that moves with its cell but keeps its size: a one-cell anchor, written
        # either as such or as a two-cell anchor edited as one cell.
        out["one_cell_anchors"] = text.count("<xdr:oneCellAnchor") + text.count('editAs="oneCell"')
        out["sized_anchors"] = text.count('editAs="twoCell"')
        out["picture_sizes"] = [[int(cx), int(cy)] for cx, cy in
                                re.findall(r'<a:ext cx="(\d+)" cy="(\d+)"/>', text)]
        sheet_xml = package.read("xl/worksheets/sheet1.xml").decode("utf-8")
        out["formulas"] = sheet_xml.count("<f>") + sheet_xml.count("<f ")
        out["hyperlinks"] = sheet_xml.count("<hyperlink ")
    return out


def link_path_hex(target):
    """The path bytes a file:// link target stands for, in hex (they need not be UTF-8)."""
    if not target or not target.startswith("file://"):
        return None
    return urllib.parse.unquote_to_bytes(target[len("file://"):]).hex()


def main(path, package_only):
    if package_only:
        json.dump(package_facts(path), sys.stdout)
        return
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    out = {
        "sheets": book.sheetnames,
        "max_row": sheet.max_row,
        "auto_filter": sheet.auto_filter.ref,
        "freeze_panes": sheet.freeze_panes,
        "widths": {c: sheet.column_dimensions[c].width for c in "ABCDEF"},
        "header": [],
        "rows": [],
        "pictures": [],
    }
    for cell in sheet[1]:
        out["header"].append({
            "value": cell.value,
            "bold": bool(cell.font.b),
            "font": colour(cell.font.color.rgb if cell.font.color else None),
            "fill": cell.fill.fill_type,
            "fg": colour(cell.fill.fgColor.rgb),
            "bg": colour(cell.fill.bgColor.rgb),
            "h": cell.alignment.horizontal,
            "v": cell.alignment.vertical,
        })
    for r in range(2, sheet.max_row + 1):
        cells = [sheet.cell(row=r, column=c) for c in range(1, 7)]
        out["rows"].append({
            "height": sheet.row_dimensions[r].height,
            "values": [c.value for c in cells],
            "types": [c.data_type for c in cells],
            "h": [c.alignment.horizontal for c in cells],
            "v": [c.alignment.vertical for c in cells],
            "link": cells[5].hyperlink.target if cells[5].hyperlink else None,
            "link_path_hex": link_path_hex(cells[5].hyperlink.target if cells[5].hyperlink else None),
            "link_font": colour(cells[5].font.color.rgb if cells[5].font.color else None),
            "link_underline": cells[5].font.u,
        })
    out.update(package_facts(path))
    for image in sheet._images:
        anchor = image.anchor
        out["pictures"].append({
            "row": anchor._from.row + 1,
            "col": anchor._from.col,
            "col_offset": anchor._from.colOff,
            "row_offset": anchor._from.rowOff,
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[-1], "--package-only" in sys.argv[1:-1])

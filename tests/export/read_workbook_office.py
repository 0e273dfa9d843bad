#!/usr/bin/python3
"""Reads an Asset List workbook back through LibreOffice: converts it headless, in a private
profile, to CSV (the cell texts exactly, control characters included) and to a flat OpenDocument
spreadsheet (.fods, for the links), and prints, as JSON, each data row's cell texts and the path
bytes (hex) that its link in column F decodes to."""
import csv
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def paragraph_text(element, links):
    """The text of a paragraph as the user sees it: spaces, tabs and line breaks restored."""
    out = [element.text or ""]
    for child in element:
        if child.tag == q("text", "s"):
            out.append(" " * int(child.get(q("text", "c"), "1")))
        elif child.tag == q("text", "tab"):
            out.append("\t")
        elif child.tag == q("text", "line-break"):
            out.append("\n")
        else:
            if child.tag == q("text", "a"):
                links.append(child.get(q("xlink", "href")))
            out.append(paragraph_text(child, links))
        out.append(child.tail or "")
    return "".join(out)


def cell_text(cell, links):
    return "\n".join(paragraph_text(p, links) for p in cell.findall(q("text", "p")))


def convert(path, out_dir, target, extension):
    profile = os.path.join(out_dir, "profile")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--norestore", "--convert-to", target, "--outdir", out_dir, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    name = os.path.splitext(os.path.basename(path))[0] + "." + extension
    return os.path.join(out_dir, name)


def link_path_hex(link, document):
    """LibreOffice writes links relative to the document it saves: resolve, then decode."""
    if not link:
        return None
    url = urllib.parse.urljoin(urllib.parse.urljoin("file:", urllib.parse.quote(document)), link)
    if not url.startswith("file://"):
        return None
    return urllib.parse.unquote_to_bytes(url[len("file://"):]).hex()


def main(path):
    with tempfile.TemporaryDirectory() as out_dir:
        # 76: UTF-8; 1: from the first line.
        text_file = convert(path, out_dir, "csv:Text - txt - csv (StarCalc):44,34,76,1", "csv")
        with open(text_file, encoding="utf-8", newline="") as f:
            values = [row for row in csv.reader(f)][1:]
        document = convert(path, out_dir, "fods", "fods")
        tree = ET.parse(document)
    table = tree.getroot().find(".//" + q("table", "table"))
    links = []
    for row in table.iter(q("table", "table-row")):
        row_links = []
        column = 0
        for cell in row:
            if cell.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            if column == 5:
                cell_text(cell, row_links)
            column += int(cell.get(q("table", "number-columns-repeated"), "1"))
        links.append(row_links[0] if row_links else None)
    links = links[1:]
    rows = []
    for i, cells in enumerate(values):
        link = links[i] if i < len(links) else None
        rows.append({"values": (cells + [""] * 6)[:6], "link": link,
                     "link_path_hex": link_path_hex(link, document)})
    json.dump({"rows": rows}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])

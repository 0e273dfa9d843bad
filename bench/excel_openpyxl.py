#!/usr/bin/python3
"""Writes the same text-only Asset List workbook as `tandrel-cli excel` with openpyxl, for the
comparison in bench/excel_bench.sh. Usage: excel_openpyxl.py LIST OUT.xlsx"""
import os
import sys
import time

import openpyxl
from openpyxl.styles import Alignment, Font, PatternFill


def main(list_path, out_path):
    paths = [line.rstrip("\n") for line in open(list_path, encoding="utf-8") if line.strip()]
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Asset List"
    header_font = Font(bold=True, color="FFFFFF")
    header_fill = PatternFill("solid", fgColor="333333", bgColor="333333")
    centred = Alignment(horizontal="center", vertical="center")
    middle = Alignment(vertical="center")
    right = Alignment(horizontal="right", vertical="center")
    link_font = Font(color="0000FF", underline="single")
    for column, text in enumerate(["Image", "Name", "Type", "Date", "Size", "Path"], 1):
        cell = sheet.cell(row=1, column=column, value=text)
        cell.font, cell.fill, cell.alignment = header_font, header_fill, centred
    sheet.column_dimensions["A"].width = 10
    sheet.column_dimensions["B"].width = 40
    sheet.column_dimensions["F"].width = 60
    for r, path in enumerate(paths, 2):
        name = os.path.basename(path)
        ext = os.path.splitext(name)[1].lower()
        try:
            st = os.stat(path)
            date = time.strftime("%Y/%m/%d %H:%M:%S", time.localtime(st.st_mtime))
            size = "%.2f MB" % (st.st_size / 1048576)
        except OSError:
            date, size = "N/A", "N/A"
        values = ["[%s]" % ext, name, ext, date, size, path]
        aligns = [centred, middle, centred, centred, right, middle]
        for column, (value, align) in enumerate(zip(values, aligns), 1):
            cell = sheet.cell(row=r, column=column, value=value)
            cell.data_type = "s"
            cell.alignment = align
        link = sheet.cell(row=r, column=6)
        link.hyperlink = path
        link.font = link_font
    sheet.auto_filter.ref = "A1:F%d" % (len(paths) + 1)
    sheet.freeze_panes = "A2"
    book.save(out_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

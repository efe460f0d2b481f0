#!/usr/bin/python3
"""Reads a workbook back with openpyxl, independently of the writer, and prints what the
export tests check: sheet names, every cell of the first sheet with its number format, and
the widths of columns C to E."""
import datetime
import sys

import openpyxl


def show(value):
    if isinstance(value, datetime.time):
        return "%d:%02d:%02d.%03d" % (value.hour, value.minute, value.second, value.microsecond // 1000)
    if isinstance(value, datetime.timedelta):
        ms = round(value.total_seconds() * 1000)
        return "%d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
    if isinstance(value, datetime.datetime):
        return "datetime " + value.isoformat()
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


book = openpyxl.load_workbook(sys.argv[1])
print("sheets", "|".join(book.sheetnames))
results = book.worksheets[0]
print("laps-rows", book.worksheets[1].max_row if book.worksheets[1].max_row > 1 or book.worksheets[1]["A1"].value is not None else 0)
for row in results.iter_rows():
    print("row", "|".join(show(cell.value) for cell in row))
    if row[0].row > 1:
        print("format", row[3].number_format)
# A width set for a range of columns is stored once, for the range's first column.
for index, column in ((3, "C"), (4, "D"), (5, "E")):
    widths = [d.width for d in results.column_dimensions.values() if d.min is not None and d.min <= index <= d.max]
    print("width", column, round(widths[0], 2) if widths else "default")

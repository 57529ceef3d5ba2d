# Writes isodates.xlsx: cells of type "d" (ISO 8601 dates) as openpyxl writes
# them with iso_dates, beside the same dates as day numbers.
import datetime
import openpyxl

wb = openpyxl.Workbook(iso_dates=True)
ws = wb.active
ws.title = "Dates"
ws.append(["kind", "value"])
ws.append(["date", datetime.datetime(2024, 1, 15)])
ws.append(["date and time", datetime.datetime(2024, 1, 15, 6, 30)])
ws.append(["time", datetime.datetime(2024, 1, 15, 18, 0)])
ws["B4"].number_format = "hh:mm"
ws.append(["day", datetime.date(1999, 12, 31)])
wb.save("isodates.xlsx")

# Writes longtexts.xls (Excel 97-2003): a shared string table of more than one
# record, so that strings go on in CONTINUE records, some in the middle of
# their characters; and a cell in the format's last column (IV).
import xlwt

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("长文本")
ws.write(0, 0, "名称")
ws.write(0, 1, "备注")
ws.write(0, 255, "last")
ws.write(1, 0, "长" * 6000)
ws.write(1, 1, "x" * 9000)
for row in range(2, 200):
    ws.write(row, 0, "第%d行" % row)
    ws.write(row, 1, "row %d" % row)
wb.save("longtexts.xls")

PageSize=9
PaperHeight=1000000
BottomAutoUp=True

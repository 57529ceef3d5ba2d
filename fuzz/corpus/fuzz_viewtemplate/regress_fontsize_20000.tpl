UnitName=±êÇ©
Left=0
Top=0
Right=300
Bottom=200
Caption=´ó×Ö
FontSize=20000
UnitEnd=End

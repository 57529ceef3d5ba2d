TagWidth=60
TagHeight=40
UnitName=ЬѕТы
Left=10
Top=10
Right=100
Bottom=10
UnitName=ц╩сп
Left=1
UnitEnd=End
Foo=bar

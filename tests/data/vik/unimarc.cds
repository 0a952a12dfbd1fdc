<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="OldZone" fieldtype="string" WIDTH="3"/><FIELD attrname="NewZone" fieldtype="string" WIDTH="3"/><FIELD attrname="OldSubField" fieldtype="string" WIDTH="20"/><FIELD attrname="NewSubField" fieldtype="string" WIDTH="20"/><FIELD attrname="I1" fieldtype="string" WIDTH="1"/><FIELD attrname="Token" fieldtype="i4"/><FIELD attrname="I2" fieldtype="string" WIDTH="1"/></FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW OldZone="210" NewZone="260" OldSubField="$a" NewSubField="$a" I1="9" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$c" NewSubField=": $b" I1="8" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$d" NewSubField=", $c" I1="#" Token="0" I2=" "/>
<ROW OldZone="205" NewZone="250" OldSubField="$a" NewSubField="$x" Token="1"/>
<ROW OldZone="225" NewZone="490" OldSubField="$v" NewSubField="$n" Token="2"/>
<ROW OldZone="300" NewZone="500" OldSubField="$a" NewSubField="$b" Token="0"/>
<ROW OldZone="300" NewZone="500" OldSubField="$b" NewSubField="$a" Token="0"/>
<ROW OldZone="606" NewZone="650" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2="4"/>
<ROW OldZone="700" NewZone="100" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$b" NewSubField="," I1="1" Token="0" I2=" "/>
<ROW OldZone="710" NewZone="110" OldSubField="$a" NewSubField="$a" I1="2" Token="0" I2=" "/>
</ROWDATA></DATAPACKET>

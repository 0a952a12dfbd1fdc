<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="OldZone" fieldtype="string" WIDTH="3"/><FIELD attrname="NewZone" fieldtype="string" WIDTH="3"/><FIELD attrname="OldSubField" fieldtype="string" WIDTH="20"/><FIELD attrname="NewSubField" fieldtype="string" WIDTH="20"/><FIELD attrname="I1" fieldtype="string" WIDTH="1"/><FIELD attrname="I2" fieldtype="string" WIDTH="1"/><FIELD attrname="Token" fieldtype="i4"/></FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW OldZone="020" NewZone="020" OldSubField="$a" NewSubField="$a" I1=" " I2=" " Token="0"/>
<ROW OldZone="020" NewZone="020" OldSubField="$b" NewSubField="$q" I1=" " I2=" " Token="0"/>
<ROW OldZone="020" NewZone="020" OldSubField="$d" NewSubField="$c" I1=" " I2=" " Token="0"/>
<ROW OldZone="100" NewZone="100" OldSubField="$a" NewSubField="$a" I1="1" I2=" " Token="0"/>
<ROW OldZone="100" NewZone="100" OldSubField="$m" NewSubField="," I1="1" I2=" " Token="0"/>
<ROW OldZone="100" NewZone="100" OldSubField="$d" NewSubField=", $d" I1="1" I2=" " Token="0"/>
<ROW OldZone="100" NewZone="100" OldSubField="$4" NewSubField="$4" I1="1" I2=" " Token="0"/>
<ROW OldZone="245" NewZone="245" OldSubField="$a" NewSubField="$a" Token="0"/>
<ROW OldZone="245" NewZone="245" OldSubField="$e" NewSubField=": $b" Token="0"/>
<ROW OldZone="245" NewZone="245" OldSubField="$f" NewSubField="/ $c" Token="0"/>
<ROW OldZone="245" NewZone="245" OldSubField="$h" NewSubField=". $n" Token="0"/>
<ROW OldZone="245" NewZone="245" OldSubField="$i" NewSubField=", $p" Token="0"/>
<ROW OldZone="250" NewZone="250" OldSubField="$a" NewSubField="$a" I1=" " I2=" " Token="0"/>
<ROW OldZone="260" NewZone="260" OldSubField="$a" NewSubField="$a" I1=" " I2=" " Token="0"/>
<ROW OldZone="260" NewZone="260" OldSubField="$c" NewSubField=": $b" I1=" " I2=" " Token="0"/>
<ROW OldZone="260" NewZone="260" OldSubField="$d" NewSubField=", $c" I1=" " I2=" " Token="0"/>
<ROW OldZone="280" NewZone="300" OldSubField="$a" NewSubField="$a" I1=" " I2=" " Token="0"/>
<ROW OldZone="280" NewZone="300" OldSubField="$c" NewSubField=": $b" I1=" " I2=" " Token="0"/>
<ROW OldZone="280" NewZone="300" OldSubField="$d" NewSubField="; $c" I1=" " I2=" " Token="0"/>
<ROW OldZone="280" NewZone="300" OldSubField="$e" NewSubField="+ $e" I1=" " I2=" " Token="0"/>
<ROW OldZone="410" NewZone="490" OldSubField="$t" NewSubField="$a" I1="0" I2=" " Token="0"/>
<ROW OldZone="410" NewZone="490" OldSubField="$v" NewSubField="; $v" I1="0" I2=" " Token="0"/>
<ROW OldZone="600" NewZone="600" OldSubField="$a" NewSubField="$a" I1="1" I2="4" Token="0"/>
<ROW OldZone="600" NewZone="600" OldSubField="$m" NewSubField="," I1="1" I2="4" Token="0"/>
<ROW OldZone="600" NewZone="600" OldSubField="$x" NewSubField="$x" I1="1" I2="4" Token="0"/>
<ROW OldZone="606" NewZone="650" OldSubField="$a" NewSubField="$a" I1=" " I2="4" Token="0"/>
<ROW OldZone="606" NewZone="650" OldSubField="$x" NewSubField="$x" I1=" " I2="4" Token="0"/>
<ROW OldZone="606" NewZone="650" OldSubField="$y" NewSubField="$z" I1=" " I2="4" Token="0"/>
<ROW OldZone="606" NewZone="650" OldSubField="$z" NewSubField="$y" I1=" " I2="4" Token="0"/>
<ROW OldZone="700" NewZone="700" OldSubField="$a" NewSubField="$a" I1="1" I2=" " Token="0"/>
<ROW OldZone="700" NewZone="700" OldSubField="$m" NewSubField="," I1="1" I2=" " Token="0"/>
<ROW OldZone="700" NewZone="700" OldSubField="$d" NewSubField=", $d" I1="1" I2=" " Token="0"/>
<ROW OldZone="700" NewZone="700" OldSubField="$4" NewSubField="$4" I1="1" I2=" " Token="0"/>
<ROW OldZone="710" NewZone="710" OldSubField="$a" NewSubField="$a" I1="2" I2=" " Token="0"/>
<ROW OldZone="710" NewZone="710" OldSubField="$b" NewSubField=". $b" I1="2" I2=" " Token="0"/>
</ROWDATA></DATAPACKET>

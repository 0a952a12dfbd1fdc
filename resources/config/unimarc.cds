<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="OldZone" fieldtype="string" WIDTH="3"/><FIELD attrname="NewZone" fieldtype="string" WIDTH="3"/><FIELD attrname="OldSubField" fieldtype="string" WIDTH="20"/><FIELD attrname="NewSubField" fieldtype="string" WIDTH="20"/><FIELD attrname="I1" fieldtype="string" WIDTH="1"/><FIELD attrname="Token" fieldtype="i4"/><FIELD attrname="I2" fieldtype="string" WIDTH="1"/></FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW OldZone="001" NewZone="001" OldSubField="$a" NewSubField="$a" Token="0"/>
<ROW OldZone="010" NewZone="020" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="010" NewZone="020" OldSubField="$b" NewSubField="$q" I1=" " Token="0" I2=" "/>
<ROW OldZone="010" NewZone="020" OldSubField="$d" NewSubField="$c" I1=" " Token="0" I2=" "/>
<ROW OldZone="010" NewZone="020" OldSubField="$z" NewSubField="$z" I1=" " Token="0" I2=" "/>
<ROW OldZone="011" NewZone="022" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="011" NewZone="022" OldSubField="$y" NewSubField="$y" I1=" " Token="0" I2=" "/>
<ROW OldZone="011" NewZone="022" OldSubField="$z" NewSubField="$z" I1=" " Token="0" I2=" "/>
<ROW OldZone="101" NewZone="041" OldSubField="$a" NewSubField="$a" Token="0"/>
<ROW OldZone="101" NewZone="041" OldSubField="$c" NewSubField="$h" Token="0"/>
<ROW OldZone="102" NewZone="044" OldSubField="$a" NewSubField="$c" I1=" " Token="0" I2=" "/>
<ROW OldZone="200" NewZone="245" OldSubField="$a" NewSubField=";" Token="2"/>
<ROW OldZone="200" NewZone="245" OldSubField="$e" NewSubField=": $b" Token="0"/>
<ROW OldZone="200" NewZone="245" OldSubField="$b" NewSubField="$h" Token="0"/>
<ROW OldZone="200" NewZone="245" OldSubField="$d" NewSubField="= $b" Token="0"/>
<ROW OldZone="200" NewZone="245" OldSubField="$h" NewSubField=". $n" Token="0"/>
<ROW OldZone="200" NewZone="245" OldSubField="$i" NewSubField=", $p" Token="0"/>
<ROW OldZone="200" NewZone="245" OldSubField="$f" NewSubField="/ $c" Token="0"/>
<ROW OldZone="200" NewZone="245" OldSubField="$g" NewSubField=";" Token="0"/>
<ROW OldZone="205" NewZone="250" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="205" NewZone="250" OldSubField="$b" NewSubField=", $b" I1=" " Token="0" I2=" "/>
<ROW OldZone="205" NewZone="250" OldSubField="$f" NewSubField="/ $b" I1=" " Token="0" I2=" "/>
<ROW OldZone="210" NewZone="260" OldSubField="$a" NewSubField="$a" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$c" NewSubField=": $b" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$d" NewSubField=", $c" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$e" NewSubField="($e" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$g" NewSubField=": $f" Token="0"/>
<ROW OldZone="210" NewZone="260" OldSubField="$h" NewSubField=", $g" Token="0"/>
<ROW OldZone="214" NewZone="264" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2="1"/>
<ROW OldZone="214" NewZone="264" OldSubField="$c" NewSubField=": $b" I1=" " Token="0" I2="1"/>
<ROW OldZone="214" NewZone="264" OldSubField="$d" NewSubField=", $c" I1=" " Token="0" I2="1"/>
<ROW OldZone="215" NewZone="300" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="215" NewZone="300" OldSubField="$c" NewSubField=": $b" I1=" " Token="0" I2=" "/>
<ROW OldZone="215" NewZone="300" OldSubField="$d" NewSubField="; $c" I1=" " Token="0" I2=" "/>
<ROW OldZone="215" NewZone="300" OldSubField="$e" NewSubField="+ $e" I1=" " Token="0" I2=" "/>
<ROW OldZone="225" NewZone="490" OldSubField="$a" NewSubField="$a" I1="0" Token="0" I2=" "/>
<ROW OldZone="225" NewZone="490" OldSubField="$e" NewSubField=":" I1="0" Token="0" I2=" "/>
<ROW OldZone="225" NewZone="490" OldSubField="$h" NewSubField="." I1="0" Token="0" I2=" "/>
<ROW OldZone="225" NewZone="490" OldSubField="$i" NewSubField="," I1="0" Token="0" I2=" "/>
<ROW OldZone="225" NewZone="490" OldSubField="$v" NewSubField="; $v" I1="0" Token="0" I2=" "/>
<ROW OldZone="225" NewZone="490" OldSubField="$x" NewSubField=", $x" I1="0" Token="0" I2=" "/>
<ROW OldZone="300" NewZone="500" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="320" NewZone="504" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="327" NewZone="505" OldSubField="$a" NewSubField="$a" I1="0" Token="0" I2=" "/>
<ROW OldZone="330" NewZone="520" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="410" NewZone="830" OldSubField="$t" NewSubField="$a" I1=" " Token="0" I2="0"/>
<ROW OldZone="410" NewZone="830" OldSubField="$v" NewSubField="; $v" I1=" " Token="0" I2="0"/>
<ROW OldZone="410" NewZone="830" OldSubField="$x" NewSubField=", $x" I1=" " Token="0" I2="0"/>
<ROW OldZone="410" NewZone="830" OldSubField="$0" NewSubField="$w" I1=" " Token="0" I2="0"/>
<ROW OldZone="500" NewZone="240" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2="0"/>
<ROW OldZone="500" NewZone="240" OldSubField="$m" NewSubField=". $l" I1="1" Token="0" I2="0"/>
<ROW OldZone="517" NewZone="246" OldSubField="$a" NewSubField="$a" I1="3" Token="0" I2=" "/>
<ROW OldZone="517" NewZone="246" OldSubField="$e" NewSubField=": $b" I1="3" Token="0" I2=" "/>
<ROW OldZone="600" NewZone="600" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$b" NewSubField="," I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$c" NewSubField=", $c" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$d" NewSubField="$b" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$f" NewSubField=", $d" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$4" NewSubField="$4" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$3" NewSubField="$0" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$x" NewSubField="$x" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$y" NewSubField="$z" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$z" NewSubField="$y" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$j" NewSubField="$v" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$2" NewSubField="$2" I1="1" Token="0" I2="4"/>
<ROW OldZone="600" NewZone="600" OldSubField="$3" NewSubField="$0" I1="1" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$a" NewSubField="$a" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$b" NewSubField=". $b" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$4" NewSubField="$4" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$3" NewSubField="$0" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$x" NewSubField="$x" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$y" NewSubField="$z" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$z" NewSubField="$y" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$j" NewSubField="$v" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$2" NewSubField="$2" I1="2" Token="0" I2="4"/>
<ROW OldZone="601" NewZone="610" OldSubField="$3" NewSubField="$0" I1="2" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$a" NewSubField="$a" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$f" NewSubField=", $d" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$x" NewSubField="$x" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$y" NewSubField="$z" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$z" NewSubField="$y" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$j" NewSubField="$v" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$2" NewSubField="$2" I1="3" Token="0" I2="4"/>
<ROW OldZone="602" NewZone="600" OldSubField="$3" NewSubField="$0" I1="3" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$t" NewSubField=". $t" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$x" NewSubField="$x" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$y" NewSubField="$z" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$z" NewSubField="$y" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$j" NewSubField="$v" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$2" NewSubField="$2" I1="1" Token="0" I2="4"/>
<ROW OldZone="604" NewZone="600" OldSubField="$3" NewSubField="$0" I1="1" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$a" NewSubField="$a" I1="0" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$x" NewSubField="$x" I1="0" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$y" NewSubField="$z" I1="0" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$z" NewSubField="$y" I1="0" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$j" NewSubField="$v" I1="0" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$2" NewSubField="$2" I1="0" Token="0" I2="4"/>
<ROW OldZone="605" NewZone="630" OldSubField="$3" NewSubField="$0" I1="0" Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$x" NewSubField="$x" I1=" " Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$y" NewSubField="$z" I1=" " Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$z" NewSubField="$y" I1=" " Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$j" NewSubField="$v" I1=" " Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$2" NewSubField="$2" I1=" " Token="0" I2="4"/>
<ROW OldZone="606" NewZone="650" OldSubField="$3" NewSubField="$0" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$x" NewSubField="$x" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$y" NewSubField="$z" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$z" NewSubField="$y" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$j" NewSubField="$v" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$2" NewSubField="$2" I1=" " Token="0" I2="4"/>
<ROW OldZone="607" NewZone="651" OldSubField="$3" NewSubField="$0" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$x" NewSubField="$x" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$y" NewSubField="$z" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$z" NewSubField="$y" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$j" NewSubField="$v" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$2" NewSubField="$2" I1=" " Token="0" I2="4"/>
<ROW OldZone="608" NewZone="655" OldSubField="$3" NewSubField="$0" I1=" " Token="0" I2="4"/>
<ROW OldZone="675" NewZone="080" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="675" NewZone="080" OldSubField="$v" NewSubField="$2" I1=" " Token="0" I2=" "/>
<ROW OldZone="676" NewZone="082" OldSubField="$a" NewSubField="$a" I1="0" Token="0" I2="4"/>
<ROW OldZone="676" NewZone="082" OldSubField="$v" NewSubField="$2" I1="0" Token="0" I2="4"/>
<ROW OldZone="680" NewZone="050" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2="4"/>
<ROW OldZone="680" NewZone="050" OldSubField="$b" NewSubField="$b" I1=" " Token="0" I2="4"/>
<ROW OldZone="686" NewZone="084" OldSubField="$a" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="686" NewZone="084" OldSubField="$2" NewSubField="$2" I1=" " Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$b" NewSubField="," I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$c" NewSubField=", $c" I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$d" NewSubField="$b" I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$f" NewSubField=", $d" I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$4" NewSubField="$4" I1="1" Token="0" I2=" "/>
<ROW OldZone="700" NewZone="100" OldSubField="$3" NewSubField="$0" I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$b" NewSubField="," I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$c" NewSubField=", $c" I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$d" NewSubField="$b" I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$f" NewSubField=", $d" I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$4" NewSubField="$4" I1="1" Token="0" I2=" "/>
<ROW OldZone="701" NewZone="700" OldSubField="$3" NewSubField="$0" I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$a" NewSubField="$a" I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$b" NewSubField="," I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$c" NewSubField=", $c" I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$d" NewSubField="$b" I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$f" NewSubField=", $d" I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$4" NewSubField="$4" I1="1" Token="0" I2=" "/>
<ROW OldZone="702" NewZone="700" OldSubField="$3" NewSubField="$0" I1="1" Token="0" I2=" "/>
<ROW OldZone="710" NewZone="110" OldSubField="$a" NewSubField="$a" I1="2" Token="0" I2=" "/>
<ROW OldZone="710" NewZone="110" OldSubField="$b" NewSubField=". $b" I1="2" Token="0" I2=" "/>
<ROW OldZone="710" NewZone="110" OldSubField="$4" NewSubField="$4" I1="2" Token="0" I2=" "/>
<ROW OldZone="710" NewZone="110" OldSubField="$3" NewSubField="$0" I1="2" Token="0" I2=" "/>
<ROW OldZone="711" NewZone="710" OldSubField="$a" NewSubField="$a" I1="2" Token="0" I2=" "/>
<ROW OldZone="711" NewZone="710" OldSubField="$b" NewSubField=". $b" I1="2" Token="0" I2=" "/>
<ROW OldZone="711" NewZone="710" OldSubField="$4" NewSubField="$4" I1="2" Token="0" I2=" "/>
<ROW OldZone="711" NewZone="710" OldSubField="$3" NewSubField="$0" I1="2" Token="0" I2=" "/>
<ROW OldZone="712" NewZone="710" OldSubField="$a" NewSubField="$a" I1="2" Token="0" I2=" "/>
<ROW OldZone="712" NewZone="710" OldSubField="$b" NewSubField=". $b" I1="2" Token="0" I2=" "/>
<ROW OldZone="712" NewZone="710" OldSubField="$4" NewSubField="$4" I1="2" Token="0" I2=" "/>
<ROW OldZone="712" NewZone="710" OldSubField="$3" NewSubField="$0" I1="2" Token="0" I2=" "/>
<ROW OldZone="720" NewZone="100" OldSubField="$a" NewSubField="$a" I1="3" Token="0" I2=" "/>
<ROW OldZone="720" NewZone="100" OldSubField="$f" NewSubField=", $d" I1="3" Token="0" I2=" "/>
<ROW OldZone="720" NewZone="100" OldSubField="$4" NewSubField="$4" I1="3" Token="0" I2=" "/>
<ROW OldZone="721" NewZone="700" OldSubField="$a" NewSubField="$a" I1="3" Token="0" I2=" "/>
<ROW OldZone="721" NewZone="700" OldSubField="$f" NewSubField=", $d" I1="3" Token="0" I2=" "/>
<ROW OldZone="721" NewZone="700" OldSubField="$4" NewSubField="$4" I1="3" Token="0" I2=" "/>
<ROW OldZone="722" NewZone="700" OldSubField="$a" NewSubField="$a" I1="3" Token="0" I2=" "/>
<ROW OldZone="722" NewZone="700" OldSubField="$f" NewSubField=", $d" I1="3" Token="0" I2=" "/>
<ROW OldZone="722" NewZone="700" OldSubField="$4" NewSubField="$4" I1="3" Token="0" I2=" "/>
<ROW OldZone="801" NewZone="040" OldSubField="$b" NewSubField="$a" I1=" " Token="0" I2=" "/>
<ROW OldZone="801" NewZone="040" OldSubField="$a" NewSubField="$9" I1=" " Token="0" I2=" "/>
<ROW OldZone="801" NewZone="040" OldSubField="$c" NewSubField="$9" I1=" " Token="0" I2=" "/>
<ROW OldZone="801" NewZone="040" OldSubField="$g" NewSubField="$e" I1=" " Token="0" I2=" "/>
</ROWDATA></DATAPACKET>

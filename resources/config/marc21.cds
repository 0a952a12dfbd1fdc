<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="Zone" fieldtype="string" WIDTH="3"/><FIELD attrname="Subfield" fieldtype="string" WIDTH="1"/><FIELD attrname="CharBefore" fieldtype="string" WIDTH="3"/><FIELD attrname="ReplaceByChar" fieldtype="string" WIDTH="3"/></FIELDS><PARAMS/></METADATA><ROWDATA>
</ROWDATA></DATAPACKET>

<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="City" fieldtype="string" WIDTH="30"/><FIELD attrname="Country" fieldtype="string" WIDTH="3"/><FIELD attrname="County" fieldtype="string" WIDTH="3"/><FIELD attrname="Language" fieldtype="string" WIDTH="3"/></FIELDS><PARAMS/></METADATA><ROWDATA>
</ROWDATA></DATAPACKET>

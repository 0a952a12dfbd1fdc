<?xml version="1.0" encoding="UTF-8"?>
<!-- The OAI page's packets to MARCXML: the MARC 21 records that an OAI-PMH
     ListRecords or GetRecord answer carries in its metadata, as one
     collection; deleted records (a header without metadata) are left out. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:marc="http://www.loc.gov/MARC21/slim">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:template match="/">
    <marc:collection>
      <xsl:copy-of select="//marc:record"/>
    </marc:collection>
  </xsl:template>
</xsl:stylesheet>

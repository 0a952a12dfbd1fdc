<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim" exclude-result-prefixes="marc">
  <xsl:output method="xml" indent="yes"/>
  <xsl:template match="/">
    <titles>
      <xsl:for-each select="//marc:record">
        <title id="{marc:controlfield[@tag='001']}" ind="{marc:datafield[@tag='245']/@ind2}">
          <xsl:value-of select="marc:datafield[@tag='245']/marc:subfield"/>
        </title>
      </xsl:for-each>
      <xsl:copy-of select="//marc:datafield[@tag='650'][1]"/>
    </titles>
  </xsl:template>
</xsl:stylesheet>

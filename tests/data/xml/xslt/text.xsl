<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim">
  <xsl:output method="text"/>
  <xsl:template match="/">
    <xsl:for-each select="//marc:record">
      <xsl:value-of select="marc:controlfield[@tag='001']"/>
      <xsl:text>&#9;</xsl:text>
      <xsl:value-of select="marc:datafield[@tag='245']/marc:subfield[@code='a']"/>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>

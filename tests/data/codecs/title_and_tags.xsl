<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="utf-8"/>
  <xsl:template match="/">
    <xsl:value-of select="collection/record/datafield[@tag='245']/subfield[@code='a']"/>
    <xsl:for-each select="collection/record/*[@tag]">
      <xsl:text>|</xsl:text>
      <xsl:value-of select="@tag"/>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>

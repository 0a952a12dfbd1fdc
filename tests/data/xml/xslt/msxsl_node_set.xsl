<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim" xmlns:msxsl="urn:schemas-microsoft-com:xslt">
  <xsl:output method="text"/>
  <xsl:template match="/">
    <xsl:variable name="ids">
      <xsl:for-each select="//marc:controlfield[@tag='001']">
        <id><xsl:value-of select="."/></id>
      </xsl:for-each>
    </xsl:variable>
    <xsl:for-each select="msxsl:node-set($ids)/id">
      <xsl:sort select="." order="descending"/>
      <xsl:value-of select="."/>
      <xsl:text> </xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>

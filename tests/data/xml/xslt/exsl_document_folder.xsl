<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
  <xsl:output method="text"/>
  <xsl:param name="target" select="'made/folder/written.txt'"/>
  <xsl:template match="/">
    <xsl:text>before </xsl:text>
    <exsl:document href="{$target}" method="text">
      <xsl:text>should not be written</xsl:text>
    </exsl:document>
    <xsl:text>after</xsl:text>
  </xsl:template>
</xsl:stylesheet>

<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim">
  <xsl:include href="deeper/leaf.xsl"/>
  <xsl:template name="line">
    <xsl:text>[</xsl:text>
    <xsl:call-template name="id"/>
    <xsl:text>]</xsl:text>
  </xsl:template>
</xsl:stylesheet>

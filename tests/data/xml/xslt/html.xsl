<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim" xmlns:exsl="http://exslt.org/common"
    exclude-result-prefixes="marc exsl">
  <xsl:output method="html"/>
  <xsl:template match="/">
    <html>
      <head><title>Records</title></head>
      <body>
        <xsl:variable name="titles">
          <xsl:for-each select="//marc:datafield[@tag='245']">
            <t><xsl:value-of select="marc:subfield[@code='a']"/></t>
          </xsl:for-each>
        </xsl:variable>
        <p>Titles: <xsl:value-of select="count(exsl:node-set($titles)/t)"/></p>
        <xsl:apply-templates select="marc:collection/marc:record"/>
      </body>
    </html>
  </xsl:template>
  <xsl:template match="marc:record">
    <div class="record" id="{marc:controlfield[@tag='001']}">
      <h1><xsl:value-of select="marc:datafield[@tag='245']"/></h1>
      <ul>
        <xsl:for-each select="marc:datafield[@tag='650']">
          <li><xsl:value-of select="marc:subfield"/>&#160;<br/></li>
        </xsl:for-each>
      </ul>
    </div>
  </xsl:template>
</xsl:stylesheet>
